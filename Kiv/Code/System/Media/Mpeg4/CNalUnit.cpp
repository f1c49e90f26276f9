#include "Media/Mpeg4/CNalUnit.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <vector>

namespace Orvelle::Kiv {

CNalUnit::CNalUnit(uint32_t type, int headerLength, unsigned char first, unsigned char second)
    : CObject(type), header{first, second}, headerLength(headerLength) {}

CNalUnit::~CNalUnit() {
    ReleaseReference(buffer);
}

int CNalUnit::EndOf(CMemoryStream* stream) {
    const int64_t length = stream->GetLength();
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
}

int CNalUnit::FindUnit(CMemoryStream* stream, int end, bool atEnd, int64_t& start, int64_t& next,
                       int64_t* scanned) {
    const unsigned char* data = stream->GetData();
    if (end > stream->GetLength()) end = static_cast<int>(stream->GetLength());
    const int64_t from = stream->GetPosition();
    if (data == nullptr || from >= end) return 0;
    start = NalUnitBytes::FindStartCode(data, from, end);
    if (start < 0) return 0;
    int64_t search = start + 3;
    if (scanned != nullptr && from + *scanned > search) search = std::min<int64_t>(from + *scanned, end);
    next = NalUnitBytes::FindStartCode(data, search, end);
    if (next < 0) {
        if (!atEnd) {
            // No start code begins below end - 3: the next search may start there.
            if (scanned != nullptr) *scanned = std::max<int64_t>(0, end - 3 - from);
            return 0;
        }
        next = end;
    }
    if (scanned != nullptr) *scanned = 0;
    return 1;
}

int CNalUnit::ReadUnit(CMemoryStream* stream, int64_t start, int64_t next) {
    position = start;
    const int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    const int startCode = NalUnitBytes::ReadStartCode(stream);
    if (startCode < 0) return startCode;
    fourByteStartCode = startCode == 4;
    const int64_t rest = next - start - startCode;
    if (rest < headerLength || rest > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return Read(stream, static_cast<int>(rest));
}

int CNalUnit::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < headerLength || length > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int result = NalUnitBytes::ReadExactly(stream, bytes->GetData(), length);
    if (result < 0) return result;
    return SetBuffer(bytes.ObjectPointer());
}

int CNalUnit::SetPosition(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

void CNalUnit::StoreHeader() {
    if (buffer == nullptr || buffer->GetLength() < headerLength) return;
    for (int i = 0; i < headerLength; ++i)
        buffer->GetData()[i] = header[i];
}

CByteArray* CNalUnit::GetBuffer() const {
    return AddReference(buffer);
}

int CNalUnit::SetBuffer(CByteArray* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (value->GetLength() < headerLength || value->GetLength() > MaximumLength)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* previous = buffer;
    buffer = AddReference(value);
    ReleaseReference(previous);
    for (int i = 0; i < headerLength; ++i)
        header[i] = buffer->GetData(i);
    return RESULT_OK;
}

int CNalUnit::GetLength() const {
    return buffer != nullptr ? buffer->GetLength() : 0;
}

int CNalUnit::GetPayload(RObject<CByteArray>& out) const {
    if (buffer == nullptr) return RESULT_NULL_POINTER;
    const int length = buffer->GetLength();
    if (length < headerLength) return RESULT_END_OF_STREAM;
    std::vector<unsigned char> payload;
    payload.reserve(static_cast<size_t>(length));
    NalUnitBytes::AppendUnescaped(buffer->GetData(), headerLength, length, payload);
    out = new CByteArray(payload.data(), static_cast<int>(payload.size()));
    return RESULT_OK;
}

int CNalUnit::SetPayload(CByteArray* payload) {
    const int length = payload != nullptr ? payload->GetLength() : 0;
    const unsigned char* data = length > 0 ? payload->GetData() : nullptr;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / 2 + 2);
    bytes.insert(bytes.end(), header, header + headerLength);
    NalUnitBytes::AppendEscaped(data, length, bytes);
    if (bytes.size() > static_cast<size_t>(MaximumLength)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* rebuilt = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    ReleaseReference(buffer);
    buffer = rebuilt;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
