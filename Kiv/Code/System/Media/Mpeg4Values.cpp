#include "Media/Mpeg4Values.h"

#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

int CopySet(int result, CByteArray* set, int& size, unsigned char* buffer) {
    RObject<CByteArray> held(set);
    if (result < 0) return result;
    if (held == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (buffer != nullptr && size >= held->length)
        memcpy(buffer, held->GetData(), static_cast<size_t>(held->length));
    size = held->length;
    return RESULT_OK;
}

RObject<CByteArray> CopyOf(const unsigned char* bytes, int length) {
    if (length < 0 || bytes == nullptr) length = 0;
    return RObject<CByteArray>(new CByteArray(bytes, length));
}

} // namespace

ByteArray Mpeg4AvcAccessUnit::GetCurrentNalUnitBuffer() const {
    CMpeg4AvcNalUnit* unit = nullptr;
    if (typed->GetCurrentNalUnit(unit) < 0 || unit == nullptr) return ByteArray();
    RObject<CMpeg4AvcNalUnit> held(unit);
    return ByteArray(held->GetBuffer());
}

int Mpeg4AvcAccessUnit::CurrentType() const {
    CMpeg4AvcNalUnit* unit = nullptr;
    if (typed->GetCurrentNalUnit(unit) < 0 || unit == nullptr) return -1;
    RObject<CMpeg4AvcNalUnit> held(unit);
    return held->GetUnitType();
}

int Mpeg4AvcAccessUnit::ReadH264(const ByteArray& bytes) {
    auto* array = static_cast<CByteArray*>(bytes);
    return typed->ReadH264(array, array != nullptr ? array->length : 0);
}

int Mpeg4AvcDecoderConfiguration::GetSequenceParameterSet(int index, int& size, unsigned char* buffer) const {
    CByteArray* set = nullptr;
    const int result = typed->GetSequenceParameterSet(index, set);
    return CopySet(result, set, size, buffer);
}

int Mpeg4AvcDecoderConfiguration::GetPictureParameterSet(int index, int& size, unsigned char* buffer) const {
    CByteArray* set = nullptr;
    const int result = typed->GetPictureParameterSet(index, set);
    return CopySet(result, set, size, buffer);
}

int Mpeg4AvcDecoderConfiguration::AddSequenceParameterSet(const unsigned char* bytes, int length) {
    return typed->AddSequenceParameterSet(CopyOf(bytes, length).ObjectPointer());
}

int Mpeg4AvcDecoderConfiguration::AddPictureParameterSet(const unsigned char* bytes, int length) {
    return typed->AddPictureParameterSet(CopyOf(bytes, length).ObjectPointer());
}

ByteArray Mpeg4AvcDecoderConfiguration::Write() const {
    RObject<CByteArray> out;
    if (typed->Write(out) < 0 || out == nullptr) return ByteArray();
    return ByteArray(out.SafeAcquire());
}

} // namespace Orvelle::Kiv
