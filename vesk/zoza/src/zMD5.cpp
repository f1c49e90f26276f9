#include "zMD5.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t Load32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// The message word and constant are added first, as they do not wait for the
// previous step. G's two terms never share a bit, so it is added as two parts,
// of which only the second waits for b.
#define MD5_STEP(f, a, b, c, d, x, t, s)                                                                     \
    (a) += (x) + (uint32_t)(t);                                                                              \
    (a) += f((b), (c), (d));                                                                                 \
    (a) = Rotl((a), (s)) + (b)
#define MD5_GSTEP(a, b, c, d, x, t, s)                                                                       \
    (a) += (x) + (uint32_t)(t) + ((c) & ~(d));                                                               \
    (a) += (b) & (d);                                                                                        \
    (a) = Rotl((a), (s)) + (b)

void Transform(uint32_t state[4], const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Load32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    MD5_GSTEP(a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_GSTEP(d, a, b, c, x[6], 0xc040b340, 9);
    MD5_GSTEP(c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_GSTEP(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_GSTEP(a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_GSTEP(d, a, b, c, x[10], 0x02441453, 9);
    MD5_GSTEP(c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_GSTEP(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_GSTEP(a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_GSTEP(d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_GSTEP(c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_GSTEP(b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_GSTEP(a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_GSTEP(d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_GSTEP(c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_GSTEP(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

extern "C" {

void zMD5Init(zMD5Context* context) {
    if (!context) return;
    memset(context, 0, sizeof *context);
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void zMD5Update(zMD5Context* context, const void* bytes, unsigned length) {
    if (!context || !bytes || length == 0) return;
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    unsigned have = (context->count[0] >> 3) & 63;
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    if (have) {
        unsigned take = 64 - have;
        if (length < take) {
            memcpy(context->buffer + have, in, length);
            return;
        }
        memcpy(context->buffer + have, in, take);
        Transform(context->state, context->buffer);
        in += take;
        length -= take;
    }
    for (; length >= 64; in += 64, length -= 64)
        Transform(context->state, in);
    if (length) memcpy(context->buffer, in, length);
}

void zMD5Final(zMD5Context* context) {
    if (!context) return;
    unsigned char bits[8];
    Store32(bits, context->count[0]);
    Store32(bits + 4, context->count[1]);
    unsigned have = (context->count[0] >> 3) & 63;
    static const unsigned char kPadding[64] = {0x80};
    zMD5Update(context, kPadding, have < 56 ? 56 - have : 120 - have);
    zMD5Update(context, bits, 8);
    for (int i = 0; i < 4; ++i)
        Store32(context->digest + 4 * i, context->state[i]);
}

void zMD5String(const zMD5Context* context, char* out) {
    if (!context || !out) return;
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[context->digest[i] >> 4];
        out[2 * i + 1] = kHex[context->digest[i] & 15];
    }
    out[32] = 0;
}

int md5_make_hash_return_hex(const void* data, unsigned length, char* out) {
    if (!data || !out) return -22;
    zMD5Context context;
    zMD5Init(&context);
    zMD5Update(&context, data, length);
    zMD5Final(&context);
    zMD5String(&context, out);
    return 0;
}
}
