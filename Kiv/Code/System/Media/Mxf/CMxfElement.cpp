#include "Media/Mxf/CMxfElement.h"

#include "CByteArray.h"
#include "CList.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Mxf/CMxfEssence.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMxfElement::CMxfElement(const MxfUL& key) : CMxfObject(kType, key) {}

CMxfElement::~CMxfElement() = default;

uint32_t CMxfElement::GetTrackNumber() const {
    return (uint32_t{key.GetByte(13)} << 24) | (uint32_t{key.GetByte(14)} << 16) |
           (uint32_t{key.GetByte(15)} << 8) | key.GetByte(16);
}

int CMxfElement::SetTrackNumber(uint32_t number) {
    const auto itemType = static_cast<unsigned char>(number >> 24);
    if (key.GetByte(13) != itemType) {
        Console::SystemLog(2,
                           "CMxfEssenceElement::SetTrackNumber: item type (byte 13) is %02x should be %02x\n",
                           itemType, key.GetByte(13));
        key.SetByte(13, itemType);
    }
    key.SetByte(14, static_cast<unsigned char>(number >> 16));
    const auto elementType = static_cast<unsigned char>(number >> 8);
    if (key.GetByte(15) != elementType) {
        Console::SystemLog(
            2, "CMxfEssenceElement::SetTrackNumber: element type (byte 15) is %02x should be %02x\n",
            elementType, key.GetByte(15));
        key.SetByte(15, elementType);
    }
    key.SetByte(16, static_cast<unsigned char>(number));
    return RESULT_OK;
}

int CMxfElement::SetLengthSize(int size) {
    if (size < 1 || size > 9 || size < CMxfObject::GetLengthSize(length)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    lengthSize = size;
    return RESULT_OK;
}

int CMxfElement::SetLength(int64_t v) {
    if (v < 0 || v > (int64_t{1} << 56)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    length = v;
    const int needed = CMxfObject::GetLengthSize(v);
    if (needed > lengthSize) lengthSize = needed;
    return RESULT_OK;
}

CByteArray* CMxfElement::GetBuffer() const {
    return value.SafeAcquire();
}

void CMxfElement::SetBuffer(CByteArray* array) {
    value.SafeAcquire(array);
    if (array != nullptr) SetLength(array->GetLength());
}

int CMxfElement::SetBuffer(int newLength, CByteArray* array) {
    const int result = MxfCheckBuffer(newLength, array);
    if (result < 0) return result;
    value.SafeAcquire(array);
    return SetLength(newLength);
}

int CMxfElement::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int size = 0;
    int64_t v = 0;
    const int result = ReadLength(stream, size, v);
    if (result < 0) return result;
    // A negative value is an 8-byte length with its top bit set: far too large too.
    if (v < 0 || v >= kMxfMaximumGroupLength) {
        Console::SystemLog(2, "CMxfElement::Read: Invalid object size\n");
        return kMxfObjectTooLarge;
    }
    lengthSize = size;
    length = v;
    value = nullptr;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(v)));
    if (v > 0) {
        const int read = MxfReadFully(stream, bytes->GetData(), static_cast<int>(v));
        if (read < 0) return read;
    }
    value = bytes;
    return RESULT_OK;
}

int CMxfElement::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char header[kMaximumHeaderSize];
    const int laid = LayHeader(header, lengthSize, length);
    if (laid < 0) return laid;
    position = stream->GetPosition();
    int result = stream->Write(header, laid);
    if (result < 0) return result;
    if (value == nullptr) return RESULT_NULL_POINTER;
    if (value->GetLength() < length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (length == 0) return RESULT_OK;
    result = stream->Write(value->GetData(), static_cast<int>(length));
    return result < 0 ? result : RESULT_OK;
}

CMxfEssenceElement::CMxfEssenceElement(uint32_t type, const MxfUL& key, CMxfEssence* value)
    : CObject(type), essence(AddReference(value)), element(new CMxfElement(key)) {
    element->SetKeyByte(14, 1);
    element->SetKeyByte(16, 0);
}

CMxfEssenceElement::~CMxfEssenceElement() = default;

bool CMxfEssenceElement::IsTemporallyReordered() {
    return essence != nullptr && essence->IsTemporallyReordered();
}

int CMxfEssenceElement::SetEssenceContainer(const MxfUL&) {
    return RESULT_OK;
}

MxfUL CMxfEssenceElement::GetEssenceCoding() {
    return essence != nullptr ? essence->GetCoding() : MXF_ZERO_UL;
}

int CMxfEssenceElement::SetEssenceCoding(const MxfUL& coding) {
    return essence != nullptr ? essence->SetCoding(coding) : RESULT_NULL_POINTER;
}

CMxfFileDescriptor* CMxfEssenceElement::GetEssenceDescriptor() {
    return essence != nullptr ? essence->GetDescriptor() : nullptr;
}

int CMxfEssenceElement::SetEssenceDescriptor(CMxfFileDescriptor* descriptor) {
    if (descriptor == nullptr || essence == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL label = MXF_ZERO_UL;
    int result = descriptor->GetEssenceContainer(label);
    if (result < 0) return result;
    result = SetEssenceContainer(label);
    if (result < 0) return result;
    result = essence->SetDescriptor(descriptor);
    return result < 0 ? result : RESULT_OK;
}

int CMxfEssenceElement::NewEssenceDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                             CMxfFileDescriptor*& descriptor,
                                             CList<CMxfSubDescriptor>*& subDescriptors) {
    if (essence == nullptr) return RESULT_NULL_POINTER;
    return essence->NewDescriptor(timestamp, primer, descriptor, subDescriptors);
}

CMxfEssenceContainer* CMxfEssenceElement::NewEssenceContainer() {
    if (GetType() == kClip) return new CMxfClipEssenceContainer(element->GetKey());
    if (GetType() == kUnit) return new CMxfUnitEssenceContainer();
    return nullptr;
}

int CMxfEssenceElement::Read(CStream*, CMxfEssenceContainer*) {
    return RESULT_ERROR;
}

int CMxfEssenceElement::Write(CStream* stream, CMxfPartition* partition) {
    if (stream == nullptr || partition == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t size = GetSize(partition->GetKeyAlignmentGrid());
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (container == nullptr) return RESULT_NULL_POINTER;
    return container->WriteEssence(stream, element, size);
}

CMxfEssence* CMxfEssenceElement::GetEssence() const {
    return essence.SafeAcquire();
}

CMxfElement* CMxfEssenceElement::GetElement() const {
    return element.SafeAcquire();
}

void CMxfEssenceElement::SetElement(CMxfElement* value) {
    element.SafeAcquire(value);
}

int CMxfEssenceElement::SetElementCount(uint8_t count) {
    if ((count & 0x80) != 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    element->SetKeyByte(14, count);
    return RESULT_OK;
}

int CMxfEssenceElement::SetElementIndex(uint8_t index) {
    if ((index & 0x80) != 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    element->SetKeyByte(16, index);
    return RESULT_OK;
}

uint32_t CMxfEssenceElement::GetElementTrackNumber() const {
    return element != nullptr ? element->GetTrackNumber() : 0;
}

int CMxfEssenceElement::SetElementTrackNumber(uint32_t number) {
    if (element != nullptr) element->SetTrackNumber(number);
    return RESULT_OK;
}

uint32_t CMxfEssenceElement::GetEssenceTrackNumber() const {
    return essence != nullptr ? essence->GetEssenceTrackNumber() : 0;
}

void CMxfEssenceElement::SetEssenceTrackNumber(uint32_t number) {
    if (essence != nullptr) essence->SetEssenceTrackNumber(number);
}

MxfRational CMxfEssenceElement::GetSampleRate() const {
    return essence != nullptr ? essence->GetSampleRate() : MxfRational(0, 1);
}

int CMxfEssenceElement::SetSampleRate(MxfRational rate) {
    return essence != nullptr ? essence->SetSampleRate(rate) : RESULT_NULL_POINTER;
}

} // namespace Orvelle::Kiv
