#include "zSHA1.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Rounds unrolled over a rolling 16-word schedule: the variables rotate by
// renaming instead of moving, which keeps everything in registers.
#define SHA1_W(t)                                                                                            \
    (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define SHA1_R(a, b, c, d, e, f, k, x)                                                                       \
    e += Rotl(a, 5) + (f) + (k) + (x);                                                                       \
    b = Rotl(b, 30)
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define SHA1_FIVE(t, f, k, x)                                                                                \
    SHA1_R(a, b, c, d, e, f(b, c, d), k, x(t));                                                              \
    SHA1_R(e, a, b, c, d, f(a, b, c), k, x(t + 1));                                                          \
    SHA1_R(d, e, a, b, c, f(e, a, b), k, x(t + 2));                                                          \
    SHA1_R(c, d, e, a, b, f(d, e, a), k, x(t + 3));                                                          \
    SHA1_R(b, c, d, e, a, f(c, d, e), k, x(t + 4))
#define SHA1_IN(t) (w[t])

void ProcessBlock(uint32_t h[5], const uint8_t* block) {
    uint32_t w[16];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
               uint32_t(block[4 * t + 2]) << 8 | block[4 * t + 3];
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    SHA1_FIVE(0, SHA1_F1, 0x5A827999, SHA1_IN);
    SHA1_FIVE(5, SHA1_F1, 0x5A827999, SHA1_IN);
    SHA1_FIVE(10, SHA1_F1, 0x5A827999, SHA1_IN);
    SHA1_R(a, b, c, d, e, SHA1_F1(b, c, d), 0x5A827999, w[15]);
    SHA1_R(e, a, b, c, d, SHA1_F1(a, b, c), 0x5A827999, SHA1_W(16));
    SHA1_R(d, e, a, b, c, SHA1_F1(e, a, b), 0x5A827999, SHA1_W(17));
    SHA1_R(c, d, e, a, b, SHA1_F1(d, e, a), 0x5A827999, SHA1_W(18));
    SHA1_R(b, c, d, e, a, SHA1_F1(c, d, e), 0x5A827999, SHA1_W(19));
    SHA1_FIVE(20, SHA1_F2, 0x6ED9EBA1, SHA1_W);
    SHA1_FIVE(25, SHA1_F2, 0x6ED9EBA1, SHA1_W);
    SHA1_FIVE(30, SHA1_F2, 0x6ED9EBA1, SHA1_W);
    SHA1_FIVE(35, SHA1_F2, 0x6ED9EBA1, SHA1_W);
    SHA1_FIVE(40, SHA1_F3, 0x8F1BBCDC, SHA1_W);
    SHA1_FIVE(45, SHA1_F3, 0x8F1BBCDC, SHA1_W);
    SHA1_FIVE(50, SHA1_F3, 0x8F1BBCDC, SHA1_W);
    SHA1_FIVE(55, SHA1_F3, 0x8F1BBCDC, SHA1_W);
    SHA1_FIVE(60, SHA1_F2, 0xCA62C1D6, SHA1_W);
    SHA1_FIVE(65, SHA1_F2, 0xCA62C1D6, SHA1_W);
    SHA1_FIVE(70, SHA1_F2, 0xCA62C1D6, SHA1_W);
    SHA1_FIVE(75, SHA1_F2, 0xCA62C1D6, SHA1_W);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void PadMessage(SHA1Context* context) {
    int i = context->Message_Block_Index;
    context->Message_Block[i++] = 0x80;
    if (i > 56) {
        memset(context->Message_Block + i, 0, size_t(64 - i));
        ProcessBlock(context->Intermediate_Hash, context->Message_Block);
        i = 0;
    }
    memset(context->Message_Block + i, 0, size_t(56 - i));
    for (int k = 0; k < 4; ++k) {
        context->Message_Block[56 + k] = uint8_t(context->Length_High >> (24 - 8 * k));
        context->Message_Block[60 + k] = uint8_t(context->Length_Low >> (24 - 8 * k));
    }
    ProcessBlock(context->Intermediate_Hash, context->Message_Block);
    context->Message_Block_Index = 0;
}

} // namespace

extern "C" {

int SHA1Reset(SHA1Context* context) {
    if (!context) return shaNull;
    memset(context, 0, sizeof *context);
    context->Intermediate_Hash[0] = 0x67452301;
    context->Intermediate_Hash[1] = 0xEFCDAB89;
    context->Intermediate_Hash[2] = 0x98BADCFE;
    context->Intermediate_Hash[3] = 0x10325476;
    context->Intermediate_Hash[4] = 0xC3D2E1F0;
    return shaSuccess;
}

int SHA1Input(SHA1Context* context, const uint8_t* bytes, unsigned length) {
    if (length == 0) return shaSuccess;
    if (!context || !bytes) return shaNull;
    if (context->Computed) {
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted) return context->Corrupted;
    // A bad index can only come from a caller who wrote into the context.
    if (context->Message_Block_Index < 0 || context->Message_Block_Index >= 64) {
        context->Corrupted = shaNull;
        return shaNull;
    }

    uint64_t total = uint64_t(context->Length_High) << 32 | context->Length_Low;
    uint64_t room = ~total; // bits still countable before 2^64 - 1
    uint64_t bits = uint64_t(length) * 8;
    if (bits > room) {
        // Feed only what fits, then mark the message as too long.
        length = unsigned(room / 8);
        context->Corrupted = shaNull;
        bits = uint64_t(length) * 8;
    }
    total += bits;
    context->Length_Low = uint32_t(total);
    context->Length_High = uint32_t(total >> 32);

    int index = context->Message_Block_Index;
    if (index) {
        unsigned take = 64u - unsigned(index);
        if (length < take) take = length;
        memcpy(context->Message_Block + index, bytes, take);
        index += int(take);
        bytes += take;
        length -= take;
        if (index == 64) {
            ProcessBlock(context->Intermediate_Hash, context->Message_Block);
            index = 0;
        }
    }
    for (; length >= 64; bytes += 64, length -= 64)
        ProcessBlock(context->Intermediate_Hash, bytes);
    if (length) {
        memcpy(context->Message_Block, bytes, length);
        index = int(length);
    }
    context->Message_Block_Index = int_least16_t(index);
    return context->Corrupted;
}

int SHA1Result(SHA1Context* context, uint8_t digest[SHA1HashSize]) {
    if (!context || !digest) return shaNull;
    if (context->Corrupted) return context->Corrupted;
    if (!context->Computed) {
        PadMessage(context);
        memset(context->Message_Block, 0, sizeof context->Message_Block);
        context->Computed = 1;
    }
    for (int i = 0; i < SHA1HashSize; ++i)
        digest[i] = uint8_t(context->Intermediate_Hash[i >> 2] >> (8 * (3 - (i & 3))));
    return shaSuccess;
}
}
