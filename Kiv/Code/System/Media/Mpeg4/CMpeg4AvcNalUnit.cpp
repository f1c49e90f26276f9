#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// The offset of the next start code at or after from, with its length (3 or
// 4); -1 when none begins below end - 3.
int64_t FindStartCode(const unsigned char* data, int64_t from, int64_t end, int& codeLength) {
    for (int64_t i = from; i < end - 3; ++i) {
        // Straight to the next zero byte: most of a slice has none.
        const void* zero = std::memchr(data + i, 0, size_t(end - 3 - i));
        if (zero == nullptr) return -1;
        i = static_cast<const unsigned char*>(zero) - data;
        if (data[i + 1] != 0) continue;
        if (data[i + 2] == 1) {
            codeLength = 3;
            return i;
        }
        if (data[i + 2] == 0 && data[i + 3] == 1) {
            codeLength = 4;
            return i;
        }
    }
    return -1;
}

} // namespace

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
    int codeLength = 0;
    const int64_t start = FindStartCode(data, from, end, codeLength);
    if (start < 0) return RESULT_OK;
    int nextLength = 0;
    int64_t next = FindStartCode(data, start + 3, end, nextLength);
    if (next < 0) {
        if (!atEnd) return RESULT_OK;
        next = end;
    }
    CMpeg4AvcNalUnit* unit = new CMpeg4AvcNalUnit();
    out = unit;
    unit->position = start;
    int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    unsigned char code[4] = {};
    if (stream->Read(code, 3) != 3) return RESULT_IO_ERROR;
    if (code[0] != 0 || code[1] != 0) return RESULT_IO_ERROR;
    int spanHead = 3;
    if (code[2] == 0) {
        if (stream->Read(code + 3, 1) != 1 || code[3] != 1) return RESULT_IO_ERROR;
        unit->fourByteStartCode = true;
        spanHead = 4;
    } else if (code[2] != 1) {
        return RESULT_IO_ERROR;
    }
    const int64_t rest = next - start - spanHead;
    if (rest < 1 || rest > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return unit->Read(stream, static_cast<int>(rest));
}

int CMpeg4AvcNalUnit::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 1 || length > MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* bytes = new CByteArray(length);
    int done = 0;
    while (done < length) {
        const int got = stream->Read(bytes->GetData() + done, length - done);
        if (got < 0) {
            bytes->Release();
            return got;
        }
        if (got == 0) break;
        done += got;
    }
    if (done < length) {
        bytes->Release();
        return RESULT_END_OF_STREAM;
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
    int zeros = 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char byte = data[i];
        if (zeros >= 2) {
            zeros = 0;
            if (byte == 3) continue;
            payload.push_back(byte);
            continue;
        }
        payload.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    out = new CByteArray(payload.data(), static_cast<int>(payload.size()));
    return RESULT_OK;
}

int CMpeg4AvcNalUnit::SetPayload(CByteArray* payload) {
    const int length = payload != nullptr ? payload->GetLength() : 0;
    const unsigned char* data = length > 0 ? payload->GetData() : nullptr;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / 2 + 1);
    bytes.push_back(header);
    int zeros = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = data[i];
        if (zeros >= 2 && byte <= 3) {
            bytes.push_back(3);
            zeros = 0;
        }
        bytes.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    if (bytes.size() > static_cast<size_t>(MaximumLength)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* rebuilt = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    ReleaseReference(buffer);
    buffer = rebuilt;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
