#include "Media/Mxf/CMxfAs03DescriptiveMetadata.h"

#include "CString.h"
#include "CValueList.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMxfAs03DescriptiveMetadata::CMxfAs03DescriptiveMetadata() : CMxfDescriptiveMetadata(kType) {}
CMxfAs03DescriptiveMetadata::~CMxfAs03DescriptiveMetadata() = default;

CString* CMxfAs03DescriptiveMetadata::GetText(CMxfAs03Framework::Item item) const {
    if (item < 0 || item >= CMxfAs03Framework::ItemCount) return nullptr;
    return texts[item].SafeAcquire();
}

int CMxfAs03DescriptiveMetadata::SetText(CMxfAs03Framework::Item item, CString* value) {
    if (item < 0 || item >= CMxfAs03Framework::ItemCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    texts[item].SafeAcquire(value);
    return RESULT_OK;
}

int CMxfAs03DescriptiveMetadata::GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) {
    if (schemes == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = schemes->AddValue(DM_AS_03_SCHEME);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAs03DescriptiveMetadata::AddFrameworks(CMxfObjectList* objects, CMxfPrimer* primer,
                                               CMxfMaterialPackage* package, unsigned int track, MxfRational,
                                               long long, CTimeCode) {
    RObject<CMxfAs03Framework> framework(new CMxfAs03Framework());
    int result = framework->AddLocalTags(primer);
    if (result >= 0) result = framework->Initialize();
    // The first four are always written, empty when unset; the others only when set.
    for (int i = 0; result >= 0 && i < CMxfAs03Framework::ItemCount; ++i) {
        const auto item = static_cast<CMxfAs03Framework::Item>(i);
        if (item > CMxfAs03Framework::SignalStandard && texts[i] == nullptr) continue;
        result = framework->SetText(item, texts[i]);
    }
    if (result >= 0) result = AddFramework(objects, package, track, "AS_03", framework);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAs03DescriptiveMetadata::GetFrameworks(CMxfObjectList* objects, CMxfSequence* sequence, CTimeCode) {
    if (objects == nullptr || sequence == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUUID first;
    if (sequence->GetStructuralComponent(0, first) != RESULT_OK) return RESULT_OK;
    RObject<CMxfMetadataSet> segment(objects->GetMetadataSet(CMxfDescriptiveMetadataSegment::kType, first));
    if (segment == nullptr) return RESULT_OK;
    MxfUUID link;
    if (static_cast<CMxfDescriptiveMetadataSegment*>(segment.ObjectPointer())->GetFramework(link) !=
        RESULT_OK)
        return RESULT_OK;
    RObject<CMxfMetadataSet> found(objects->GetMetadataSet(CMxfAs03Framework::kType, link));
    if (found == nullptr) return RESULT_OK;
    auto* framework = static_cast<CMxfAs03Framework*>(found.ObjectPointer());
    for (int i = 0; i < CMxfAs03Framework::ItemCount; ++i) {
        RObject<CString> text(texts[i]);
        const int result = framework->GetText(static_cast<CMxfAs03Framework::Item>(i), text);
        if (result < 0) return result;
        texts[i] = text;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
