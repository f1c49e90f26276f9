#include "Media/Mxf/CMxfEssence.h"

#include "CByteArray.h"
#include "CList.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMxfEssence::CMxfEssence(uint32_t type) : CObject(type) {}

CMxfEssence::~CMxfEssence() = default;

int CMxfEssence::SetSampleRate(MxfRational) {
    return RESULT_OK;
}

bool CMxfEssence::IsTemporallyReordered() {
    return false;
}

CMxfFileDescriptor* CMxfEssence::GetDescriptor() {
    return descriptor.SafeAcquire();
}

int CMxfEssence::SetDescriptor(CMxfFileDescriptor* value) {
    descriptor.SafeAcquire(value);
    if (value == nullptr) return RESULT_OK;
    const int result = value->GetSampleRate(sampleRate);
    return result < 0 ? result : RESULT_OK;
}

int CMxfEssence::NewDescriptor(const MxfTimestamp&, CMxfPrimer*, CMxfFileDescriptor*& value,
                               CList<CMxfSubDescriptor>*& list) {
    descriptor.SafeAcquire(value);
    subDescriptors.SafeAcquire(list);
    return RESULT_OK;
}

CList<CMxfSubDescriptor>* CMxfEssence::GetSubDescriptors() const {
    return subDescriptors.SafeAcquire();
}

int MxfCheckBuffer(int length, CByteArray* buffer) {
    if (static_cast<uint32_t>(length) > static_cast<uint32_t>(kMxfMaximumSampleLength))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (buffer != nullptr && buffer->GetLength() < length) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return RESULT_OK;
}

int64_t MxfAlignedSize(int64_t s, uint32_t kag) {
    if (kag == 0 || s % kag == 0) return s;
    return s + kag + 20 - ((s + 20) % kag);
}

CMxfSample::CMxfSample() = default;

CMxfSample::CMxfSample(int length, CByteArray* buffer) : length(length), buffer(AddReference(buffer)) {}

CMxfSample::~CMxfSample() = default;

CByteArray* CMxfSample::GetBuffer() const {
    return buffer.SafeAcquire();
}

int CMxfSample::SetBuffer(int newLength, CByteArray* newBuffer) {
    const int result = MxfCheckBuffer(newLength, newBuffer);
    if (result < 0) return result;
    length = newLength;
    buffer.SafeAcquire(newBuffer);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
