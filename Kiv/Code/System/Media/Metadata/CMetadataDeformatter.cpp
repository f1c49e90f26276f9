#include "Media/Metadata/CMetadataDeformatter.h"

#include "CList.h"
#include "CQueue.h"
#include "Media/CMediaSample.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMetadataDeformatterAction::CMetadataDeformatterAction(uint32_t elementType, uint32_t source)
    : CObject(elementType), sourceType(source) {}

int CMetadataDeformatterAction::Execute(CMediaSample* sample) {
    if (sample == nullptr) return RESULT_OK;
    RObject<CMetadata> metadata = sample->GetMetadata();
    if (metadata == nullptr) return RESULT_OK;
    if (metadata->ContainsElement(GetType())) return RESULT_OK;
    RObject<CMetadataElement> source = metadata->GetElement(sourceType);
    if (source == nullptr) return RESULT_OK;

    CMetadataElement* made = nullptr;
    int result = source->Extract(GetType(), made);
    RObject<CMetadataElement> extracted = made;
    if (result < 0) return result;
    if (extracted == nullptr) return RESULT_OK;
    result = extracted->SetDisplayOrder(source->IsDisplayOrder());
    if (result < 0) return result;
    result = extracted->SetSourceType(sourceType);
    if (result < 0) return result;
    result = metadata->AddElement(extracted.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

CMetadataDeformatter::CMetadataDeformatter()
    : CMetadataStage(FourCharCode("defo")), actions(new CList<CMetadataDeformatterAction>()) {}

CMetadataDeformatter::~CMetadataDeformatter() {
    actions->Release();
}

int CMetadataDeformatter::AddAction(uint32_t elementType, uint32_t sourceType) {
    RObject<CMetadataDeformatterAction> action = new CMetadataDeformatterAction(elementType, sourceType);
    const int result = actions->Add(action.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CMetadataDeformatter::GetActionCount() const {
    return actions->GetCount();
}

int CMetadataDeformatter::ExecuteActions(CMediaSample* sample) {
    actions->ResetCursor();
    while (actions->MoveCursor()) {
        RObject<CMetadataDeformatterAction> action = actions->GetCursor()->GetCurrent();
        if (action == nullptr) continue;
        const int result = action->Execute(sample);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMetadataDeformatter::Step(CMediaSample* sample) {
    int result = ExecuteActions(sample);
    if (result < 0) return result;
    result = outputQueue->Enqueue(sample);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
