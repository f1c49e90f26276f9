#include "Media/Mxf/CMxfDataEssence.h"

#include "CByteArray.h"
#include "CList.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr int kMaximumDataFrameSize = 65536;

CMxfDataUnit* MakeFrame(const MxfUL& label) {
    if (MXF_GC_ANY_ANC_DATA_ESSENCE_CONTAINER.Matches(label)) return new CMxfAncDataFrame();
    if (MXF_GC_ANY_VBI_DATA_ESSENCE_CONTAINER.Matches(label)) return new CMxfVbiDataFrame();
    return nullptr;
}

int NewDataDescriptor(const MxfUL& key, CMxfEssence* essence, CMxfFileDescriptor*& out) {
    auto* descriptor = new CMxfGenericDataEssenceDescriptor(key);
    out = descriptor;
    int result = descriptor->Initialize();
    if (result >= 0) result = descriptor->SetSampleRate(essence->GetSampleRate());
    return result;
}

} // namespace

CMxfDataSample::CMxfDataSample(MxfRational sampleRate, int length, CByteArray* buffer)
    : CMxfSample(length, buffer), rate(sampleRate) {}

CMxfDataEssence::CMxfDataEssence() : coding(MXF_ZERO_UL) {}

int CMxfDataEssence::SetSampleRate(MxfRational rate) {
    sampleRate = rate;
    return RESULT_OK;
}

int CMxfDataEssence::SetCoding(const MxfUL& value) {
    coding = value;
    return RESULT_OK;
}

int CMxfDataEssence::SetDescriptor(CMxfFileDescriptor* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (!value->IsType(CMxfVbiDataEssenceDescriptor::kType) &&
        !value->IsType(CMxfAncDataEssenceDescriptor::kType) &&
        !value->IsType(CMxfGenericDataEssenceDescriptor::kFamilyType)) {
        char text[48];
        Console::SystemLog(1, "CMxfDataEssence::SetDescriptor: unsupported essence descriptor %s\n",
                           value->GetKey().ToString(text, sizeof text));
        return RESULT_NOT_SUPPORTED;
    }
    MxfUL label = MXF_ZERO_UL;
    int result = static_cast<CMxfGenericDataEssenceDescriptor*>(value)->GetDataEssenceCoding(label);
    if (result < 0) return result;
    result = SetCoding(label);
    if (result < 0) return result;
    return CMxfEssence::SetDescriptor(value);
}

int CMxfDataEssence::DecodeElement(CMxfElement* element, CMxfDataSample* sample) {
    if (element == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes(element->GetBuffer());
    return sample->SetBuffer(static_cast<int>(element->GetLength()), bytes);
}

int CMxfDataEssence::EncodeElement(CMxfDataSample* sample, CMxfElement* element) {
    if (element == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes(sample->GetBuffer());
    return element->SetBuffer(sample->GetLength(), bytes);
}

int CMxfAncDataEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                      CMxfFileDescriptor*& descriptor,
                                      CList<CMxfSubDescriptor>*& subDescriptors) {
    const int result = NewDataDescriptor(MXF_ANC_DATA_ESSENCE_DESCRIPTOR, this, descriptor);
    if (result < 0) return result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

int CMxfVbiDataEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                      CMxfFileDescriptor*& descriptor,
                                      CList<CMxfSubDescriptor>*& subDescriptors) {
    const int result = NewDataDescriptor(MXF_VBI_DATA_ESSENCE_DESCRIPTOR, this, descriptor);
    if (result < 0) return result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

CMxfDataElement::CMxfDataElement(uint32_t type, const MxfUL& key, CMxfDataEssence* essence)
    : CMxfEssenceElement(type, key, essence), data(AddReference(essence)) {}

CMxfDataElement::~CMxfDataElement() = default;

bool CMxfDataElement::IsVariableSize() {
    return GetFrameSize() == 0;
}

MxfUL CMxfDataElement::GetDataDefinition() {
    return DATA_ESSENCE_TRACK;
}

int CMxfDataElement::GetFrameSize() const {
    return data != nullptr ? data->GetFrameSize() : 0;
}

int CMxfDataElement::SetFrameSize(int size) {
    if (static_cast<uint32_t>(size) > static_cast<uint32_t>(kMaximumDataFrameSize))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (data == nullptr) return RESULT_NULL_POINTER;
    data->SetFrameSize(size);
    return RESULT_OK;
}

int CMxfDataElement::SetEssenceSample(CMxfDataSample* sample) {
    if (data == nullptr) return RESULT_NULL_POINTER;
    return data->EncodeElement(sample, element);
}

CMxfDataEssence* CMxfDataElement::GetDataEssence() const {
    return data.SafeAcquire();
}

int CMxfDataElement::Create(CMxfGenericDataEssenceDescriptor* descriptor, CValueList<MxfUL>* containers,
                            CMxfDataElement*& out) {
    out = nullptr;
    if (descriptor == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL label = MXF_ZERO_UL;
    int result = descriptor->GetEssenceContainer(label);
    if (result < 0) return result;
    if (AAF_GENERIC_ESSENCE_CONTAINER.Matches(label) && containers != nullptr && containers->GetCount() > 0) {
        result = containers->GetValue(0, label);
        if (result < 0) return result;
        result = descriptor->SetEssenceContainer(label);
        if (result < 0) return result;
    }
    RObject<CMxfDataUnit> unit(MakeFrame(label));
    if (unit == nullptr) {
        char text[48];
        Console::SystemLog(1, "CMxfDataElement::Create: unsupported essence container %s\n",
                           label.ToString(text, sizeof text));
        return RESULT_NOT_SUPPORTED;
    }
    result = unit->SetEssenceDescriptor(descriptor);
    out = unit.SafeAcquire();
    return result < 0 ? result : RESULT_OK;
}

CMxfDataUnit::CMxfDataUnit(const MxfUL& key, CMxfDataEssence* essence)
    : CMxfDataElement(kUnit, key, essence), held(AddReference(essence)) {}

CMxfDataUnit::~CMxfDataUnit() = default;

int CMxfDataUnit::Create(CMxfGenericDataEssenceDescriptor* descriptor, CMxfDataUnit*& out) {
    if (descriptor == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL label = MXF_ZERO_UL;
    int result = descriptor->GetEssenceContainer(label);
    if (result < 0) return result;
    RObject<CMxfDataUnit> unit(MakeFrame(label));
    if (unit == nullptr) {
        char text[48];
        Console::SystemLog(1, "CMxfDataUnit::Create: unsupported essence container %s\n",
                           label.ToString(text, sizeof text));
        return RESULT_NOT_SUPPORTED;
    }
    result = unit->SetEssenceDescriptor(descriptor);
    out = unit.SafeAcquire();
    return result < 0 ? result : RESULT_OK;
}

int64_t CMxfDataUnit::GetSize(uint32_t kag) {
    const int frame = GetFrameSize();
    const int64_t s = frame > 0 ? frame : element->GetSize();
    return MxfAlignedSize(s, kag);
}

CMxfAncDataFrame::CMxfAncDataFrame()
    : CMxfDataUnit(MXF_GC_ANC_FRAME_ELEMENT, RObject<CMxfDataEssence>(new CMxfAncDataEssence())) {}

MxfUL CMxfAncDataFrame::GetEssenceContainer() {
    return MXF_GC_ANC_DATA_ESSENCE_CONTAINER;
}

CMxfVbiDataFrame::CMxfVbiDataFrame()
    : CMxfDataUnit(MXF_GC_VBI_FRAME_ELEMENT, RObject<CMxfDataEssence>(new CMxfVbiDataEssence())) {}

MxfUL CMxfVbiDataFrame::GetEssenceContainer() {
    return MXF_GC_VBI_DATA_ESSENCE_CONTAINER;
}

} // namespace Orvelle::Kiv
