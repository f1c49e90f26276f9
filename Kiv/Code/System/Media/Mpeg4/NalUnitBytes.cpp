#include "Media/Mpeg4/NalUnitBytes.h"

#include "CStream.h"
#include "Result.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvelle::Kiv::NalUnitBytes {

namespace {

// The offset of the first 01 byte at or after from + 2, below end, that
// follows two zero bytes; -1 when there is none. Every start code ends in a
// 01 byte, which is rare in coded data: the library's byte search runs to
// each one and only there are the zeros before it looked at.
int64_t FindPrefixEnd(const unsigned char* data, int64_t from, int64_t end) {
    for (int64_t q = from + 2; q < end;) {
        const auto* hit =
            static_cast<const unsigned char*>(std::memchr(data + q, 1, static_cast<size_t>(end - q)));
        if (hit == nullptr) return -1;
        q = hit - data;
        if (data[q - 1] == 0 && data[q - 2] == 0) return q;
        ++q;
    }
    return -1;
}

#if defined(__SSE2__)
// The same, 16 candidate starts at a time: each lane compares its byte and
// the two after it with 00 00 01, so that ones and zeros elsewhere in the
// data cost nothing. The last few starts go to the byte search.
int64_t FindPrefixEndWide(const unsigned char* data, int64_t from, int64_t end) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    int64_t s = from;
    // The third load reads data[s + 2, s + 18).
    for (; s + 18 <= end; s += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + 2));
        const __m128i hits = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                                           _mm_cmpeq_epi8(c, one));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return s + __builtin_ctz(static_cast<unsigned>(mask)) + 2;
    }
    return FindPrefixEnd(data, s, end);
}
#endif

int64_t StartCodeAt(const unsigned char* data, int64_t from, int64_t end, int64_t q) {
    if (q < 0) return -1;
    // 00 00 00 01 begins at its first zero, and always below end - 3.
    if (q - 3 >= from && data[q - 3] == 0) return q - 3;
    return q - 2 < end - 3 ? q - 2 : -1;
}

} // namespace

int64_t FindStartCode(const unsigned char* data, int64_t from, int64_t end) {
    // A start code begins below end - 3.
    if (from >= end - 3) return -1;
#if defined(__SSE2__)
    return StartCodeAt(data, from, end, FindPrefixEndWide(data, from, end));
#else
    return StartCodeAt(data, from, end, FindPrefixEnd(data, from, end));
#endif
}

int64_t FindStartCodeByBytes(const unsigned char* data, int64_t from, int64_t end) {
    if (from >= end - 3) return -1;
    return StartCodeAt(data, from, end, FindPrefixEnd(data, from, end));
}

int64_t FindStartCodePrefix(const unsigned char* data, int64_t from, int64_t end) {
#if defined(__SSE2__)
    const int64_t q = FindPrefixEndWide(data, from, end);
#else
    const int64_t q = FindPrefixEnd(data, from, end);
#endif
    return q < 0 ? -1 : q - 2;
}

int64_t FindStartCodePrefixByBytes(const unsigned char* data, int64_t from, int64_t end) {
    const int64_t q = FindPrefixEnd(data, from, end);
    return q < 0 ? -1 : q - 2;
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
