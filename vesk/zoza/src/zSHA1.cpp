#include "zSHA1.h"
#include "zSHA1Blocks.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZSHA1_X86 1
#endif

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

#if ZSHA1_X86
bool DetectHardware() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

// Four rounds per instruction; the schedule keeps the last four message
// vectors in a ring, W[i] = msg2(msg1(W[i-4], W[i-3]) ^ W[i-2], W[i-1]).
#define SHA1_NI_GROUP(i, f)                                                                                  \
    do {                                                                                                     \
        if ((i) >= 4)                                                                                        \
            m[(i)&3] = _mm_sha1msg2_epu32(                                                                   \
                _mm_xor_si128(_mm_sha1msg1_epu32(m[(i)&3], m[((i) + 1) & 3]), m[((i) + 2) & 3]),             \
                m[((i) + 3) & 3]);                                                                           \
        __m128i e = (i) == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(prev, m[(i)&3]);                \
        prev = abcd;                                                                                         \
        abcd = _mm_sha1rnds4_epu32(abcd, e, f);                                                              \
    } while (0)

__attribute__((target("sha,sse4.1,ssse3"))) void HardwareBlocks(uint32_t h[5], const uint8_t* data,
                                                                  size_t blocks) {
    const __m128i swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abcdSaved = abcd, e0Saved = e0;
        __m128i m[4], prev = abcd;
        for (int k = 0; k < 4; ++k)
            m[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k)), swap);
        SHA1_NI_GROUP(0, 0);
        SHA1_NI_GROUP(1, 0);
        SHA1_NI_GROUP(2, 0);
        SHA1_NI_GROUP(3, 0);
        SHA1_NI_GROUP(4, 0);
        SHA1_NI_GROUP(5, 1);
        SHA1_NI_GROUP(6, 1);
        SHA1_NI_GROUP(7, 1);
        SHA1_NI_GROUP(8, 1);
        SHA1_NI_GROUP(9, 1);
        SHA1_NI_GROUP(10, 2);
        SHA1_NI_GROUP(11, 2);
        SHA1_NI_GROUP(12, 2);
        SHA1_NI_GROUP(13, 2);
        SHA1_NI_GROUP(14, 2);
        SHA1_NI_GROUP(15, 3);
        SHA1_NI_GROUP(16, 3);
        SHA1_NI_GROUP(17, 3);
        SHA1_NI_GROUP(18, 3);
        SHA1_NI_GROUP(19, 3);
        e0 = _mm_sha1nexte_epu32(prev, e0Saved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = uint32_t(_mm_extract_epi32(e0, 3));
}
#undef SHA1_NI_GROUP
#endif

bool HardwareDetected() {
#if ZSHA1_X86
    static const bool detected = DetectHardware();
    return detected;
#else
    return false;
#endif
}

void ProcessBlocks(uint32_t h[5], const uint8_t* data, size_t blocks) {
    if (!zSHA1Blocks::Hardware(h, data, blocks)) zSHA1Blocks::Portable(h, data, blocks);
}

void PadMessage(SHA1Context* context) {
    int i = context->Message_Block_Index;
    context->Message_Block[i++] = 0x80;
    if (i > 56) {
        memset(context->Message_Block + i, 0, size_t(64 - i));
        ProcessBlocks(context->Intermediate_Hash, context->Message_Block, 1);
        i = 0;
    }
    memset(context->Message_Block + i, 0, size_t(56 - i));
    for (int k = 0; k < 4; ++k) {
        context->Message_Block[56 + k] = uint8_t(context->Length_High >> (24 - 8 * k));
        context->Message_Block[60 + k] = uint8_t(context->Length_Low >> (24 - 8 * k));
    }
    ProcessBlocks(context->Intermediate_Hash, context->Message_Block, 1);
    context->Message_Block_Index = 0;
}

} // namespace

namespace zSHA1Blocks {

void Portable(uint32_t h[5], const uint8_t* data, size_t blocks) {
    for (; blocks; --blocks, data += 64)
        ProcessBlock(h, data);
}

bool HardwareAvailable() {
    return HardwareDetected();
}

bool Hardware(uint32_t h[5], const uint8_t* data, size_t blocks) {
#if ZSHA1_X86
    if (HardwareDetected()) {
        HardwareBlocks(h, data, blocks);
        return true;
    }
#endif
    (void)h, (void)data, (void)blocks;
    return false;
}

} // namespace zSHA1Blocks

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
            ProcessBlocks(context->Intermediate_Hash, context->Message_Block, 1);
            index = 0;
        }
    }
    if (length >= 64) {
        ProcessBlocks(context->Intermediate_Hash, bytes, length / 64);
        bytes += length & ~63u;
        length &= 63u;
    }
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
