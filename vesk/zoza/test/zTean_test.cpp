#include "zTean.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> Pattern(unsigned n) {
    std::vector<unsigned char> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = (unsigned char)(i * 31 + 7);
    return v;
}

// The textbook XTEA step with a free number of cycles, to check the block
// function against an independent form.
void ReferenceXtea(uint32_t v[2], const uint32_t k[4], unsigned cycles) {
    uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (unsigned i = 0; i < cycles; i++) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
        sum += 0x9E3779B9;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

TEST(zTean, BlockFunctionIsXteaWith61Cycles) {
    const unsigned key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    unsigned block[2] = {0xDEADBEEF, 0x0BADF00D};
    uint32_t expected[2] = {0xDEADBEEF, 0x0BADF00D};
    ReferenceXtea(expected, key, 61);
    unsigned out[2];
    zTean::encode64(block, out, key);
    EXPECT_EQ(out[0], expected[0]);
    EXPECT_EQ(out[1], expected[1]);
    // Not the usual 32 cycles.
    uint32_t standard[2] = {0xDEADBEEF, 0x0BADF00D};
    ReferenceXtea(standard, key, 32);
    EXPECT_NE(out[0], standard[0]);

    zTean::decode64(out, out, key); // in place
    EXPECT_EQ(out[0], block[0]);
    EXPECT_EQ(out[1], block[1]);
}

TEST(zTean, EncodeDecodeRestoresAnyLength) {
    const zTeanKey keys[] = {zTeanKey(), zTeanKey("k"), zTeanKey("a sixteen byte k")};
    for (const zTeanKey& key : keys) {
        for (unsigned n : {1u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 100u, 4099u}) {
            std::vector<unsigned char> data = Pattern(n);
            zTean::Encode(data.data(), n, key);
            EXPECT_NE(data, Pattern(n)) << n;
            zTean::Decode(data.data(), n, key);
            EXPECT_EQ(data, Pattern(n)) << n;
        }
    }
    zTean::Encode(nullptr, 0, zTeanKey("x")); // nothing to do
    unsigned char untouched = 9;
    zTean::Encode(&untouched, 0, zTeanKey("x"));
    EXPECT_EQ(untouched, 9);
}

TEST(zTean, ShortBuffersIgnoreTheKey) {
    std::vector<unsigned char> a = Pattern(5), b = Pattern(5);
    zTean::Encode(a.data(), 5, zTeanKey("one key"));
    zTean::Encode(b.data(), 5, zTeanKey("quite another"));
    EXPECT_EQ(a, b);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], Pattern(5)[i] ^ kTeanXOR[i]);
}

TEST(zTean, LastBlockIsEncipheredOnceMore) {
    // With a 16-byte buffer, bytes 8..15 are the second block and also the last 8 bytes.
    zTeanKey key("block test key");
    std::vector<unsigned char> data = Pattern(16);
    zTean::Encode(data.data(), 16, key);

    // The working key: both halves of the key enciphered under the key itself.
    unsigned k[4], work[4];
    memcpy(k, key.bytes, 16);
    zTean::encode64(k, work, k);
    zTean::encode64(k + 2, work + 2, k);

    std::vector<unsigned char> expected = Pattern(16);
    unsigned w[4];
    memcpy(w, expected.data(), 16);
    zTean::encode64(w, w, work);
    zTean::encode64(w + 2, w + 2, work);
    zTean::encode64(w + 2, w + 2, work);
    memcpy(expected.data(), w, 16);
    EXPECT_EQ(data, expected);
}

TEST(zTean, KeyTakesTheFirst16Bytes) {
    zTeanKey twenty("0123456789abcdefWXYZ");
    zTeanKey sixteen("0123456789abcdef");
    EXPECT_EQ(memcmp(twenty.bytes, sixteen.bytes, 16), 0);
    zTeanKey shortKey("ab");
    EXPECT_EQ(shortKey.bytes[0], 'a');
    EXPECT_EQ(shortKey.bytes[2], 0);
    EXPECT_EQ(shortKey.bytes[15], 0);
    zTeanKey none(nullptr);
    zTeanKey zero;
    EXPECT_EQ(memcmp(none.bytes, zero.bytes, 16), 0);

    std::vector<unsigned char> a = Pattern(32), b = Pattern(32);
    zTean::Encode(a.data(), 32, twenty);
    zTean::Encode(b.data(), 32, sixteen);
    EXPECT_EQ(a, b);
    std::vector<unsigned char> c = Pattern(32);
    zTean::Encode(c.data(), 32, zTeanKey("0123456789abcdeX"));
    EXPECT_NE(a, c);
}

} // namespace
