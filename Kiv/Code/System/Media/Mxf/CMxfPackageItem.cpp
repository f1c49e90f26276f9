#include "Media/Mxf/CMxfPackageItem.h"

#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMxfEssenceItem::CMxfEssenceItem(CMxfEssenceElement* value) : element(AddReference(value)) {}

CMxfEssenceItem::~CMxfEssenceItem() = default;

bool CMxfEssenceItem::IsVariableSize() {
    return element != nullptr && element->IsVariableSize();
}

int64_t CMxfEssenceItem::GetSize(uint32_t kag) {
    return element != nullptr ? element->GetSize(kag) : 0;
}

int CMxfEssenceItem::Read(CStream* stream, CMxfEssenceContainer* container) {
    return element != nullptr ? element->Read(stream, container) : RESULT_NULL_POINTER;
}

int CMxfEssenceItem::Write(CStream* stream, CMxfPartition* partition) {
    return element != nullptr ? element->Write(stream, partition) : RESULT_NULL_POINTER;
}

CMxfEssenceElement* CMxfEssenceItem::GetEssenceElement() const {
    return element.SafeAcquire();
}

CMxfElement* CMxfEssenceItem::GetElement() const {
    return element != nullptr ? element->GetElement() : nullptr;
}

int CMxfEssenceItem::SetElement(CMxfElement* value) {
    if (element == nullptr) return RESULT_NULL_POINTER;
    element->SetElement(value);
    return RESULT_OK;
}

MxfRational CMxfEssenceItem::GetEditRate() const {
    return element != nullptr ? element->GetSampleRate() : MxfRational(0, 1);
}

uint32_t CMxfEssenceItem::GetElementTrackNumber() const {
    return element != nullptr ? element->GetElementTrackNumber() : 0;
}

int CMxfEssenceItem::SetElementTrackNumber(uint32_t number) {
    return element != nullptr ? element->SetElementTrackNumber(number) : RESULT_NULL_POINTER;
}

uint32_t CMxfEssenceItem::GetEssenceTrackNumber() const {
    return element != nullptr ? element->GetEssenceTrackNumber() : 0;
}

MxfUL CMxfEssenceItem::GetDataDefinition() const {
    return element != nullptr ? element->GetDataDefinition() : MXF_ZERO_UL;
}

MxfUL CMxfEssenceItem::GetEssenceContainer() const {
    return element != nullptr ? element->GetEssenceContainer() : MXF_ZERO_UL;
}

int CMxfEssenceItem::NewEssenceDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                          CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    if (element == nullptr) return RESULT_NULL_POINTER;
    return element->NewEssenceDescriptor(timestamp, primer, descriptor, subs);
}

CMxfPictureItem::CMxfPictureItem(CMxfPictureUnit* value)
    : CMxfEssenceItem(value), unit(AddReference(value)) {}

CMxfPictureItem::~CMxfPictureItem() = default;

int CMxfPictureItem::Create(CMxfGenericPictureEssenceDescriptor* descriptor, CMxfPictureItem*& item) {
    CMxfPictureUnit* made = nullptr;
    const int result = CMxfPictureUnit::Create(descriptor, made);
    if (result < 0) return result;
    RObject<CMxfPictureUnit> held(made);
    item = new CMxfPictureItem(held);
    return RESULT_OK;
}

CMxfPictureElement* CMxfPictureItem::GetPictureElement() const {
    return unit.SafeAcquire();
}

bool CMxfPictureItem::IsTemporallyReordered() const {
    return unit != nullptr && unit->IsTemporallyReordered();
}

int CMxfPictureItem::SetEssenceSample(CMxfPictureSample* sample) {
    return unit != nullptr ? unit->SetEssenceSample(sample) : RESULT_NULL_POINTER;
}

CMxfSoundItem::CMxfSoundItem(CMxfSoundUnit* value) : CMxfEssenceItem(value), unit(AddReference(value)) {}

CMxfSoundItem::~CMxfSoundItem() = default;

int CMxfSoundItem::Create(CMxfGenericSoundEssenceDescriptor* descriptor, CMxfSoundItem*& item) {
    CMxfSoundUnit* made = nullptr;
    const int result = CMxfSoundUnit::Create(descriptor, made);
    if (result < 0) return result;
    RObject<CMxfSoundUnit> held(made);
    item = new CMxfSoundItem(held);
    return RESULT_OK;
}

CMxfSoundElement* CMxfSoundItem::GetSoundElement() const {
    return unit.SafeAcquire();
}

int CMxfSoundItem::SetEssenceSample(CMxfSoundSample* sample) {
    return unit != nullptr ? unit->SetEssenceSample(sample) : RESULT_NULL_POINTER;
}

CMxfDataItem::CMxfDataItem(CMxfDataUnit* value) : CMxfEssenceItem(value), unit(AddReference(value)) {}

CMxfDataItem::~CMxfDataItem() = default;

int CMxfDataItem::Create(CMxfGenericDataEssenceDescriptor* descriptor, CMxfDataItem*& item) {
    CMxfDataUnit* made = nullptr;
    const int result = CMxfDataUnit::Create(descriptor, made);
    if (result < 0) {
        if (made != nullptr) made->Release();
        return result;
    }
    RObject<CMxfDataUnit> held(made);
    item = new CMxfDataItem(held);
    return RESULT_OK;
}

int CMxfDataItem::SetEssenceSample(CMxfDataSample* sample) {
    return unit != nullptr ? unit->SetEssenceSample(sample) : RESULT_NULL_POINTER;
}

} // namespace Orvelle::Kiv
