#include "zTean.h"

#include <cstring>

const unsigned char kTeanXOR[7] = {0x5A, 0xC3, 0x17, 0x9E, 0x64, 0xB1, 0x2D};

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr uint32_t kCycles = 61;

// Words are defined by their little-endian bytes whatever the machine.
uint32_t Load(const void* p) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void Store(void* p, uint32_t v) {
    unsigned char* b = static_cast<unsigned char*>(p);
    b[0] = (unsigned char)v;
    b[1] = (unsigned char)(v >> 8);
    b[2] = (unsigned char)(v >> 16);
    b[3] = (unsigned char)(v >> 24);
}

void LoadKey(const void* key, uint32_t k[4]) {
    const unsigned char* b = static_cast<const unsigned char*>(key);
    for (int i = 0; i < 4; ++i)
        k[i] = Load(b + 4 * i);
}

void EncipherBlock(unsigned char* block, const uint32_t k[4]) {
    uint32_t a = Load(block), b = Load(block + 4), sum = 0;
    for (uint32_t i = 0; i < kCycles; ++i) {
        a += (((b << 4) ^ (b >> 5)) + b) ^ (sum + k[sum & 3]);
        sum += kDelta;
        b += (((a << 4) ^ (a >> 5)) + a) ^ (sum + k[(sum >> 11) & 3]);
    }
    Store(block, a);
    Store(block + 4, b);
}

void DecipherBlock(unsigned char* block, const uint32_t k[4]) {
    uint32_t a = Load(block), b = Load(block + 4), sum = kDelta * kCycles;
    for (uint32_t i = 0; i < kCycles; ++i) {
        b -= (((a << 4) ^ (a >> 5)) + a) ^ (sum + k[(sum >> 11) & 3]);
        sum -= kDelta;
        a -= (((b << 4) ^ (b >> 5)) + b) ^ (sum + k[sum & 3]);
    }
    Store(block, a);
    Store(block + 4, b);
}

// The working key: both halves of the key enciphered under the key itself.
void WorkingKey(const zTeanKey& key, uint32_t work[4]) {
    uint32_t k[4];
    LoadKey(key.bytes, k);
    unsigned char w[16];
    memcpy(w, key.bytes, 16);
    EncipherBlock(w, k);
    EncipherBlock(w + 8, k);
    LoadKey(w, work);
}

void XorShort(unsigned char* p, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        p[i] ^= kTeanXOR[i];
}

} // namespace

zTeanKey::zTeanKey(const char* text) {
    if (!text) return;
    for (int i = 0; i < 16 && text[i]; ++i)
        bytes[i] = (unsigned char)text[i];
}

void zTean::Encode(void* data, unsigned length, zTeanKey key) {
    unsigned char* p = static_cast<unsigned char*>(data);
    if (length == 0 || !p) return;
    if (length < 8) {
        XorShort(p, length);
        return;
    }
    uint32_t work[4];
    WorkingKey(key, work);
    for (unsigned off = 0; off + 8 <= length; off += 8)
        EncipherBlock(p + off, work);
    EncipherBlock(p + length - 8, work);
}

void zTean::Decode(void* data, unsigned length, zTeanKey key) {
    unsigned char* p = static_cast<unsigned char*>(data);
    if (length == 0 || !p) return;
    if (length < 8) {
        XorShort(p, length);
        return;
    }
    uint32_t work[4];
    WorkingKey(key, work);
    DecipherBlock(p + length - 8, work);
    for (unsigned off = 0; off + 8 <= length; off += 8)
        DecipherBlock(p + off, work);
}

void zTean::encode64(const unsigned* in, unsigned* out, const unsigned* key) {
    uint32_t k[4];
    LoadKey(key, k);
    unsigned char block[8];
    memcpy(block, in, 8);
    EncipherBlock(block, k);
    memcpy(out, block, 8);
}

void zTean::decode64(const unsigned* in, unsigned* out, const unsigned* key) {
    uint32_t k[4];
    LoadKey(key, k);
    unsigned char block[8];
    memcpy(block, in, 8);
    DecipherBlock(block, k);
    memcpy(out, block, 8);
}
