#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"

#include "Media/Mpeg4/NalUnitBytes.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

using NalUnitBytes::FindStartCode;

CMpeg4AvcNalUnit::CMpeg4AvcNalUnit() : CObject(FourCharCode("avcn")) {}

CMpeg4AvcNalUnit::~CMpeg4AvcNalUnit() {
    ReleaseReference(buffer);
}

int CMpeg4AvcNalUnit::Read(CMemoryStream* stream, bool atEnd, CMpeg4AvcNalUnit*& out) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t length = stream->GetLength();
    return Read(stream, length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length), atEnd, out);
}

int CMpeg4AvcNalUnit::Read(CMemoryStream* stream, int end, bool atEnd, CMpeg4AvcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char* data = stream->GetData();
    if (end > stream->GetLength()) end = static_cast<int>(stream->GetLength());
    const int64_t from = stream->GetPosition();
    if (data == nullptr || from >= end) return RESULT_OK;
    const int64_t start = FindStartCode(data, from, end);
    if (start < 0) return RESULT_OK;
    int64_t next = FindStartCode(data, start + 3, end);
    if (next < 0) {
        if (!atEnd) return RESULT_OK;
        next = end;
    }
    CMpeg4AvcNalUnit* unit = new CMpeg4AvcNalUnit();
    out = unit;
    unit->position = start;
    int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    const int spanHead = NalUnitBytes::ReadStartCode(stream);
    if (spanHead < 0) return spanHead;
    unit->fourByteStartCode = spanHead == 4;
    const int64_t rest = next - start - spanHead;
    if (rest < 1 || rest > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return unit->Read(stream, static_cast<int>(rest));
}

int CMpeg4AvcNalUnit::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 1 || length > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* bytes = new CByteArray(length);
    const int result = NalUnitBytes::ReadExactly(stream, bytes->GetData(), length);
    if (result < 0) {
        bytes->Release();
        return result;
    }
    ReleaseReference(buffer);
    buffer = bytes;
    header = bytes->GetData(0);
    return RESULT_OK;
}

int CMpeg4AvcNalUnit::SetPosition(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

int CMpeg4AvcNalUnit::SetUnitType(unsigned char type) {
    if (type >= 32) return RESULT_ARGUMENT_OUT_OF_RANGE;
    switch (type) {
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
        header = type;
        break;
    case 5:
    case 7:
    case 8:
        header = type | 0x60;
        break;
    default:
        break;
    }
    if (buffer != nullptr && buffer->GetLength() > 0) buffer->GetData()[0] = header;
    return RESULT_OK;
}

CByteArray* CMpeg4AvcNalUnit::GetBuffer() const {
    return AddReference(buffer);
}

int CMpeg4AvcNalUnit::SetBuffer(CByteArray* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (value->GetLength() < 1 || value->GetLength() > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* previous = buffer;
    buffer = AddReference(value);
    ReleaseReference(previous);
    header = buffer->GetData(0);
    return RESULT_OK;
}

int CMpeg4AvcNalUnit::GetLength() const {
    return buffer != nullptr ? buffer->GetLength() : 0;
}

int CMpeg4AvcNalUnit::GetPayload(RObject<CByteArray>& out) const {
    if (buffer == nullptr) return RESULT_NULL_POINTER;
    const int length = buffer->GetLength();
    if (length < 1) return RESULT_END_OF_STREAM;
    const unsigned char* data = buffer->GetData();
    std::vector<unsigned char> payload;
    payload.reserve(static_cast<size_t>(length));
    NalUnitBytes::AppendUnescaped(data, 1, length, payload);
    out = new CByteArray(payload.data(), static_cast<int>(payload.size()));
    return RESULT_OK;
}

int CMpeg4AvcNalUnit::SetPayload(CByteArray* payload) {
    const int length = payload != nullptr ? payload->GetLength() : 0;
    const unsigned char* data = length > 0 ? payload->GetData() : nullptr;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / 2 + 1);
    bytes.push_back(header);
    NalUnitBytes::AppendEscaped(data, length, bytes);
    if (bytes.size() > static_cast<size_t>(MaximumLength)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* rebuilt = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    ReleaseReference(buffer);
    buffer = rebuilt;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
