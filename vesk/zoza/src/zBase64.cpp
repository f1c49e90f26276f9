#include "zBase64.h"

#include <climits>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for alphabet characters, 64 for everything else.
struct DecodeTable {
    unsigned char v[256];
    constexpr DecodeTable() : v() {
        for (int i = 0; i < 256; ++i)
            v[i] = 64;
        for (int i = 0; i < 64; ++i)
            v[(unsigned char)kAlphabet[i]] = (unsigned char)i;
    }
};
constexpr DecodeTable kDecode;

// The two characters for each 12-bit value, so a group of three bytes takes
// two lookups instead of four.
struct PairTable {
    char v[4096][2];
    constexpr PairTable() : v() {
        for (int i = 0; i < 4096; ++i) {
            v[i][0] = kAlphabet[i >> 6];
            v[i][1] = kAlphabet[i & 63];
        }
    }
};
constexpr PairTable kPairs;

long long AlphabetRun(const char* text) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    long long n = 0;
    while (kDecode.v[p[n]] < 64)
        ++n;
    return n;
}

} // namespace

extern "C" {

int Base64encode_len(int len) {
    long long n = len < 0 ? 0 : len;
    long long size = (n + 2) / 3 * 4 + 1;
    return size > INT_MAX ? -1 : int(size);
}

int Base64encode(char* out, const char* bytes, int len) {
    if (!out) return 0;
    if (!bytes || len < 0 || Base64encode_len(len) < 0) len = 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    char* w = out;
    int i = 0;
    for (; len - i >= 3; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        __builtin_memcpy(w, kPairs.v[v >> 12], 2);
        __builtin_memcpy(w + 2, kPairs.v[v & 4095], 2);
        w += 4;
    }
    if (len - i == 1) {
        uint32_t v = uint32_t(in[i]) << 16;
        *w++ = kAlphabet[v >> 18];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = '=';
        *w++ = '=';
    } else if (len - i == 2) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
        *w++ = kAlphabet[v >> 18];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = kAlphabet[(v >> 6) & 63];
        *w++ = '=';
    }
    *w++ = 0;
    return int(w - out);
}

int Base64decode_len(const char* text) {
    long long size = (AlphabetRun(text) + 3) / 4 * 3 + 1;
    return size > INT_MAX ? -1 : int(size);
}

int Base64decode(char* out, const char* text) {
    if (!out) return 0;
    unsigned char* w = reinterpret_cast<unsigned char*>(out);
    if (!text) {
        *w = 0;
        return 0;
    }
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    // Whole groups in one pass; a value of 64 marks the first character outside
    // the alphabet (the terminator included), so nothing is read past it.
    for (;;) {
        unsigned a = kDecode.v[in[0]];
        if (a > 63) break;
        unsigned b = kDecode.v[in[1]];
        if (b > 63) break;
        unsigned c = kDecode.v[in[2]];
        if (c > 63) break;
        unsigned d = kDecode.v[in[3]];
        if (d > 63) break;
        uint32_t v = a << 18 | b << 12 | c << 6 | d;
        w[0] = (unsigned char)(v >> 16);
        w[1] = (unsigned char)(v >> 8);
        w[2] = (unsigned char)v;
        w += 3;
        in += 4;
        if (w - reinterpret_cast<unsigned char*>(out) > INT_MAX - 3) break; // the count must fit the result
    }
    // A tail of two or three characters carries one or two bytes; a single
    // character carries fewer than eight bits and yields nothing.
    unsigned a = kDecode.v[in[0]];
    unsigned b = a < 64 ? kDecode.v[in[1]] : 64;
    if (b < 64) {
        unsigned c = kDecode.v[in[2]];
        *w++ = (unsigned char)(a << 2 | b >> 4);
        if (c < 64) *w++ = (unsigned char)(b << 4 | c >> 2);
    }
    *w = 0;
    return int(w - reinterpret_cast<unsigned char*>(out));
}
}
