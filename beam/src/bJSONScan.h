#pragma once

// The scan the JSON reader runs over a string's contents: where the run of
// bytes that stand for themselves ends. The vector form and the byte-by-byte
// form beside it answer the same for every text.
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bJSONScan {

// A byte that ends a run of a string's plain contents: its closing quote, an
// escape, or a control byte (which a string may not hold; the NUL that ends
// the text is one).
inline bool EndsPlainRun(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// The first byte at or after p that EndsPlainRun(), byte by byte; the text
// ends in a NUL.
inline const char* PlainRunEndByBytes(const char* p) {
    while (!EndsPlainRun(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// As PlainRunEndByBytes, sixteen bytes at a time while sixteen are left
// before end (the text's terminating NUL).
inline const char* PlainRunEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i escape = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte is at most 0x1F (unsigned) where the larger of it and 0x1F is 0x1F.
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, escape)),
                                          _mm_cmpeq_epi8(_mm_max_epu8(w, control), control));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask) return p + __builtin_ctz(mask);
        p += 16;
    }
#else
    (void)end;
#endif
    return PlainRunEndByBytes(p);
}

} // namespace bJSONScan
