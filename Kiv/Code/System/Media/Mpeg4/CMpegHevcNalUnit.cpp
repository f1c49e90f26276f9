#include "Media/Mpeg4/CMpegHevcNalUnit.h"

#include "Media/Mpeg4/NalUnitBytes.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

using NalUnitBytes::FindStartCode;
using NalUnitBytes::ReadExactly;
using NalUnitBytes::ReadStartCode;

CMpegHevcNalUnit::CMpegHevcNalUnit() : CObject(FourCharCode("hevn")) {}

CMpegHevcNalUnit::~CMpegHevcNalUnit() {
    ReleaseReference(buffer);
}

int CMpegHevcNalUnit::Read(CMemoryStream* stream, bool atEnd, CMpegHevcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t length = stream->GetLength();
    return Read(stream, length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length), atEnd, out);
}

int CMpegHevcNalUnit::Read(CMemoryStream* stream, int end, bool atEnd, CMpegHevcNalUnit*& out) {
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
    CMpegHevcNalUnit* unit = new CMpegHevcNalUnit();
    out = unit;
    unit->position = start;
    int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    const int head = ReadStartCode(stream);
    if (head < 0) return head;
    const int64_t rest = next - start - head;
    if (rest < 2 || rest > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return unit->Read(stream, static_cast<int>(rest));
}

int CMpegHevcNalUnit::Read(CStream* stream, long long position, int count, CMpegHevcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (position < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    const int head = ReadStartCode(stream);
    if (head < 0) return head;
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    unit->position = position;
    if ((result = unit->Read(stream, count - head)) < 0) return result;
    out = unit.SafeAcquire();
    return RESULT_OK;
}

int CMpegHevcNalUnit::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 2 || length > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int result = ReadExactly(stream, bytes->GetData(), length);
    if (result < 0) return result;
    return SetBuffer(bytes);
}

int CMpegHevcNalUnit::SetPosition(long long value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

int CMpegHevcNalUnit::SetUnitType(unsigned char type) {
    if (type >= 64) return RESULT_ARGUMENT_OUT_OF_RANGE;
    header[0] = static_cast<unsigned char>((header[0] & 0x81) | type << 1);
    if (buffer != nullptr && buffer->GetLength() >= 2) {
        buffer->GetData()[0] = header[0];
        buffer->GetData()[1] = header[1];
    }
    return RESULT_OK;
}

bool CMpegHevcNalUnit::IsAccessUnitDelimiter() const {
    const unsigned char type = GetUnitType();
    if (type < 32) return buffer != nullptr && buffer->GetLength() >= 3 && (buffer->GetData(2) & 0x80) != 0;
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
           (type >= 48 && type <= 55);
}

CByteArray* CMpegHevcNalUnit::GetBuffer() const {
    return AddReference(buffer);
}

int CMpegHevcNalUnit::SetBuffer(CByteArray* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (value->GetLength() < 2 || value->GetLength() > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* previous = buffer;
    buffer = AddReference(value);
    ReleaseReference(previous);
    header[0] = buffer->GetData(0);
    header[1] = buffer->GetData(1);
    return RESULT_OK;
}

int CMpegHevcNalUnit::GetLength() const {
    return buffer != nullptr ? buffer->GetLength() : 0;
}

int CMpegHevcNalUnit::GetPayload(RObject<CByteArray>& out) const {
    if (buffer == nullptr) return RESULT_NULL_POINTER;
    const int length = buffer->GetLength();
    if (length < 2) return RESULT_END_OF_STREAM;
    const unsigned char* data = buffer->GetData();
    std::vector<unsigned char> payload;
    payload.reserve(static_cast<size_t>(length));
    NalUnitBytes::AppendUnescaped(data, 2, length, payload);
    out = new CByteArray(payload.data(), static_cast<int>(payload.size()));
    return RESULT_OK;
}

int CMpegHevcNalUnit::SetPayload(CByteArray* payload) {
    const int length = payload != nullptr ? payload->GetLength() : 0;
    const unsigned char* data = length > 0 ? payload->GetData() : nullptr;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / 2 + 2);
    bytes.push_back(header[0]);
    bytes.push_back(header[1]);
    NalUnitBytes::AppendEscaped(data, length, bytes);
    if (bytes.size() > static_cast<size_t>(MaximumLength)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* rebuilt = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    ReleaseReference(buffer);
    buffer = rebuilt;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
