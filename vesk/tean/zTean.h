#pragma once

#include <cstdint>

// A 128-bit key: 16 bytes, made from the first 16 bytes of a text (zero-filled).
struct zTeanKey {
    zTeanKey() = default;
    explicit zTeanKey(const char* text);

    alignas(8) unsigned char bytes[16] = {};
};

// The fixed pad for inputs shorter than one block.
extern const unsigned char kTeanXOR[7];

// Our block cipher of the TEA family (XTEA, 61 cycles), applied in place
// without padding: the length never changes.
class zTean {
public:
    static void Encode(void* data, unsigned length, zTeanKey key);
    static void Decode(void* data, unsigned length, zTeanKey key);

    // One 64-bit block (two little-endian words) under a 128-bit key (four
    // little-endian words); out may equal in.
    static void encode64(const unsigned* in, unsigned* out, const unsigned* key);
    static void decode64(const unsigned* in, unsigned* out, const unsigned* key);
};
