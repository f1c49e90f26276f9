#include "Media/Mpeg4/NalUnitBytes.h"

#include "CStream.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv::NalUnitBytes {

int64_t FindStartCode(const unsigned char* data, int64_t from, int64_t end) {
    const int64_t last = end - 3; // a start code begins below this
    if (from >= last) return -1;
    // Every start code ends in a 01 byte, which is rare in coded data: the
    // library's byte search runs to each one and only there are the zeros
    // before it looked at.
    for (int64_t q = from + 2; q < end;) {
        const auto* hit =
            static_cast<const unsigned char*>(std::memchr(data + q, 1, static_cast<size_t>(end - q)));
        if (hit == nullptr) return -1;
        q = hit - data;
        if (data[q - 1] == 0 && data[q - 2] == 0) {
            // 00 00 00 01 begins at its first zero, and always below last.
            if (q - 3 >= from && data[q - 3] == 0) return q - 3;
            return q - 2 < last ? q - 2 : -1;
        }
        ++q;
    }
    return -1;
}

int ReadExactly(CStream* stream, unsigned char* into, int length) {
    int done = 0;
    while (done < length) {
        const int got = stream->Read(into + done, length - done);
        if (got < 0) return got;
        if (got == 0) break;
        done += got;
    }
    return done < length ? RESULT_END_OF_STREAM : RESULT_OK;
}

int ReadStartCode(CStream* stream) {
    unsigned char code[4] = {};
    if (ReadExactly(stream, code, 3) < 0 || code[0] != 0 || code[1] != 0) return RESULT_IO_ERROR;
    if (code[2] == 1) return 3;
    if (code[2] != 0 || ReadExactly(stream, code + 3, 1) < 0 || code[3] != 1) return RESULT_IO_ERROR;
    return 4;
}

void AppendUnescaped(const unsigned char* data, int from, int length, std::vector<unsigned char>& out) {
    int zeros = 0;
    for (int i = from; i < length; ++i) {
        const unsigned char byte = data[i];
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
}

void AppendEscaped(const unsigned char* data, int length, std::vector<unsigned char>& out) {
    int zeros = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = data[i];
        if (zeros >= 2 && byte <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
}

} // namespace Orvelle::Kiv::NalUnitBytes
