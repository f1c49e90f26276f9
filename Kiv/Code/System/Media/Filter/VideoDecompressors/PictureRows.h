#pragma once

// The row copies pictures are packed and copied with, each beside the plain
// loop it must give the bytes of; the tests hold the two equal.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ipp/pkCopy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvelle::Kiv::PictureRows {

// 10-bit words to bytes, one at a time: shifted right by 2, saturating at 255.
inline void NarrowTenBitPlain(const uint16_t* words, unsigned char* target, int count) {
    for (int i = 0; i < count; ++i)
        target[i] = static_cast<unsigned char>(std::min(words[i] >> 2, 255));
}

// The same, 16 at a time; the words left over go through the plain loop.
inline void NarrowTenBit(const uint16_t* words, unsigned char* target, int count) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), 2);
        const __m128i high =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 8)), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
    }
#endif
    if (i < count) NarrowTenBitPlain(words + i, target + i, count - i);
}

// A block copy through the cache.
inline void StreamCopyPlain(unsigned char* target, const uint8_t* source, size_t count) {
    if (count > 0) std::memcpy(target, source, count);
}

// A block copy that writes around the cache: the picture is read back long
// after, by another thread, and the stores need not fetch the lines first.
inline void StreamCopy(unsigned char* target, const uint8_t* source, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    while (i < count && (reinterpret_cast<uintptr_t>(target + i) & 15) != 0) {
        target[i] = source[i];
        ++i;
    }
    for (; i + 64 <= count; i += 64) {
        const __m128i* from = reinterpret_cast<const __m128i*>(source + i);
        __m128i* to = reinterpret_cast<__m128i*>(target + i);
        const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
        _mm_stream_si128(to, a);
        _mm_stream_si128(to + 1, b);
        _mm_stream_si128(to + 2, c);
        _mm_stream_si128(to + 3, d);
    }
    _mm_sfence();
#endif
    if (i < count) StreamCopyPlain(target + i, source + i, count - i);
}

// A row copy through the library.
inline void CopyRowPlain(unsigned char* target, const uint8_t* source, size_t count) {
    if (count > 0) std::memcpy(target, source, count);
}

// The same, safe from a target just past its source modulo the page, where
// the library's string move runs ten times slower: two pictures of a whole
// number of pages side by side on the heap lie 16 bytes apart so, and rows of
// equal strides keep that distance for the whole picture. The platform's block
// copy is the one every picture copy goes through.
inline void CopyRow(unsigned char* target, const uint8_t* source, size_t count) {
    pkCopyBlock(source, target, count);
}

} // namespace Orvelle::Kiv::PictureRows
