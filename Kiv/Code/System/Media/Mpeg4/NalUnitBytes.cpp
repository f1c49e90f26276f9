#include "Media/Mpeg4/NalUnitBytes.h"

#include "CStream.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv::NalUnitBytes {

int64_t FindStartCode(const unsigned char* data, int64_t from, int64_t end) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const int64_t last = end - 3; // a start code begins below this
    int64_t i = from;
    while (i < last) {
        // Eight bytes without a zero begin no start code; most of a slice is such.
        if (i + 8 <= last) {
            uint64_t word = 0;
            std::memcpy(&word, data + i, sizeof word);
            if (((word - kOnes) & ~word & kHighs) == 0) {
                i += 8;
                continue;
            }
        }
        // A third byte above 1 rules out a start code at i, i + 1 and i + 2.
        if (data[i + 2] > 1) {
            i += 3;
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && (data[i + 2] == 1 || (data[i + 2] == 0 && data[i + 3] == 1)))
            return i;
        ++i;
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
