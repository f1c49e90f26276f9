#include "zBase64.h"
#include "zMD5.h"
#include "zSHA1.h"
#include "zSHA1Blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Md5Hex(const std::string& s) {
    char out[33];
    EXPECT_EQ(md5_make_hash_return_hex(s.data(), unsigned(s.size()), out), 0);
    return out;
}

std::string Sha1Hex(const std::string& s, unsigned chunk = 0) {
    SHA1Context c;
    EXPECT_EQ(SHA1Reset(&c), 0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    size_t n = s.size();
    if (chunk == 0) chunk = unsigned(n ? n : 1);
    for (size_t off = 0; off < n; off += chunk) {
        unsigned len = unsigned(std::min<size_t>(chunk, n - off));
        EXPECT_EQ(SHA1Input(&c, p + off, len), 0);
    }
    uint8_t digest[SHA1HashSize];
    EXPECT_EQ(SHA1Result(&c, digest), 0);
    char hex[41];
    for (int i = 0; i < 20; ++i)
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

TEST(zMD5, RfcTestSuite) {
    struct Case {
        std::string text;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string("1234567890") + "1234567890" + "1234567890" + "1234567890" + "1234567890" +
             "1234567890" + "1234567890" + "1234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.hex) << c.text.size();
}

TEST(zMD5, FeedingInPiecesMatchesOneCall) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += char(i * 13);
    const std::string whole = Md5Hex(text);
    for (unsigned chunk : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 200u}) {
        zMD5Context c;
        zMD5Init(&c);
        for (size_t off = 0; off < text.size(); off += chunk)
            zMD5Update(&c, text.data() + off, unsigned(std::min<size_t>(chunk, text.size() - off)));
        zMD5Final(&c);
        char hex[33];
        zMD5String(&c, hex);
        EXPECT_EQ(std::string(hex), whole) << chunk;
    }
    // Message lengths around the padding boundary.
    EXPECT_EQ(Md5Hex(std::string(55, 'x')), "04364420e25c512fd958a70738aa8f72");
    EXPECT_EQ(Md5Hex(std::string(56, 'x')), "668a72d5ba17f08e62dabcafad6db14b");
    EXPECT_EQ(Md5Hex(std::string(64, 'x')), "c1bb4f81d892b2d57947682aeb252456");
}

TEST(zMD5, NullArguments) {
    char out[33];
    EXPECT_EQ(md5_make_hash_return_hex(nullptr, 3, out), -22);
    EXPECT_EQ(md5_make_hash_return_hex("abc", 3, nullptr), -22);
}

TEST(zSHA1, RfcTestSuite) {
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a'), 997), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    std::string eighty; // RFC 3174's fourth test: 80 times "01234567"
    for (int i = 0; i < 80; ++i)
        eighty += "01234567";
    EXPECT_EQ(Sha1Hex(eighty), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    for (unsigned chunk : {1u, 63u, 64u, 65u})
        EXPECT_EQ(Sha1Hex(eighty, chunk), "dea356a2cddd90c7a7ecedc5ebb563934f460452") << chunk;
}

// The hardware compression must give the portable one's state word for word,
// from any starting state and over runs of blocks of every length used.
TEST(zSHA1, HardwareBlocksMatchThePortableOnes) {
    std::vector<uint8_t> data(64 * 40);
    uint32_t seed = 0x9E3779B9u;
    for (auto& b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    for (size_t blocks : {size_t(1), size_t(2), size_t(3), size_t(17), size_t(40)}) {
        uint32_t start[5];
        for (auto& w : start) {
            seed = seed * 1664525u + 1013904223u;
            w = seed;
        }
        uint32_t portable[5], hardware[5];
        memcpy(portable, start, sizeof start);
        memcpy(hardware, start, sizeof start);
        zSHA1Blocks::Portable(portable, data.data(), blocks);
        const bool used = zSHA1Blocks::Hardware(hardware, data.data(), blocks);
        EXPECT_EQ(used, zSHA1Blocks::HardwareAvailable());
        if (used) {
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(hardware[i], portable[i]) << blocks << " blocks, word " << i;
        } else {
            EXPECT_EQ(memcmp(hardware, start, sizeof start), 0) << "left untouched without the instructions";
        }
    }
}

// Every message length from 0 to 200 bytes, so that every count of whole blocks
// and every tail, with and without a second padding block, goes through the
// compression this processor uses, fed whole and in pieces. The digests (their
// first 32 bits) and the long message's are another implementation's.
TEST(zSHA1, EveryShortLengthAndALongMessageGiveTheKnownDigests) {
    std::string text(1048613, '\0');
    for (size_t k = 0; k < text.size(); ++k)
        text[k] = char(uint8_t(k * 131 + 17));
    static const char* const kPrefixes[201] = {
        "da39a3ee", "a8abd012", "32541e07", "f1cab281", "556ed49e", "8311fc85", "625fdb37", "cb65ae64",
        "d7d5e864", "fdd10e8d", "606d3ce3", "18fa481e", "a6690a46", "8bf19ccd", "4213d278", "3f07f096",
        "8a446b46", "7c95062a", "3363e449", "6fc7a83e", "331fd24d", "e31f7c25", "21e10329", "976942de",
        "1020d019", "17c06372", "f8324b60", "b17188f4", "dda54c55", "a285b079", "a4cb658a", "66e1e497",
        "5bb91e40", "6407d5d9", "5b72f3b9", "5d6a3840", "f6f2925e", "d116f58e", "9d76a815", "34ee77b6",
        "f59def1b", "2793cb23", "e2e97fe2", "e9476a98", "547b0ff6", "c908ff8b", "3ca2f1a4", "d2d50211",
        "0365598f", "2eebebf3", "bbd46946", "6085d549", "53ea89ca", "0702ed4d", "1334c067", "c460dda9",
        "1794a43a", "f1f9f350", "65f83e38", "8dffd8fd", "f125934a", "a46c2b53", "f186bd44", "5274fdff",
        "8477cdff", "180b0aab", "ac9865d2", "ee2889b1", "ed1e641e", "0307c7d1", "085590d5", "4ec3a63a",
        "1a32e55c", "426e1f82", "3fc40b4e", "a99dc17a", "fc2d3af0", "d706ee1e", "080d4f58", "662f20f9",
        "f01752ad", "297ffe14", "14f3eb5c", "9a454482", "7d0dc25b", "84e78d77", "56b28673", "8259ccb5",
        "b5193b1c", "16fe5f17", "fd2e7793", "cdac1bf5", "e547f992", "8d31b367", "72d080c5", "49b75d02",
        "8ceedc63", "3b27a7e2", "fc99ad8b", "f2686a95", "0c976c8e", "e9f9c522", "f9a9f2f9", "8fb2629c",
        "717e927e", "c605a411", "9a4dba7d", "1442b47b", "92eac53a", "8902dd8c", "95466110", "7089262d",
        "fac67fbc", "57cf8398", "cfca9ee7", "8b93cc87", "19ce0583", "19003044", "bdc0a9b8", "10048d4c",
        "384a2c7f", "fe8c21dc", "043f8f27", "ddb8e0a0", "9a0f3ec4", "e8cb5e00", "018abe56", "29d7c616",
        "dc9f7cd6", "e9c20ff8", "0c313a18", "238076c0", "92d39f16", "f4ba860f", "5acc3b50", "be9c0992",
        "c53fb96a", "7bbb026b", "d50c9a77", "d8b05386", "e74b80a3", "711d98f7", "fb7f7cef", "91b4f0ab",
        "a8922e37", "0003c0c3", "f0ace848", "6a233046", "9057e82a", "c66059b0", "a642cf1e", "678a2579",
        "34024bba", "a7f7cba6", "99e360f5", "fa57e267", "f39e9219", "89f802bf", "4407d36d", "c0c2e196",
        "1f06bbd8", "a21adb73", "f757bf8f", "d4cd2068", "06a1647a", "99f17598", "b25d998b", "5024a302",
        "8e98aa27", "46b7c53f", "072c2284", "b98ffc0d", "b1978b0a", "9c76f0c0", "58cefb6a", "c8282641",
        "ad5e4581", "918aeaa7", "f6a0a789", "be80ede1", "e814fd32", "86c6baaf", "00f5bf72", "af9d9a61",
        "bde61af7", "23c73ceb", "b774c5cc", "44333db6", "7a851d1e", "9c7ce7eb", "bdbf6591", "5252ba37",
        "571a6a2c", "ebeb488a", "2f870fc0", "0771dbb2", "0168ff6c", "eb256100", "d3dab863", "315f47ef",
        "e8fe7558",
    };
    for (size_t length = 0; length <= 200; ++length)
        for (unsigned chunk : {0u, 7u, 65u})
            EXPECT_EQ(Sha1Hex(text.substr(0, length), chunk).substr(0, 8), kPrefixes[length])
                << length << " bytes in pieces of " << chunk;
    EXPECT_EQ(Sha1Hex(text), "bdcbdfdc651ca020176032da923503117d9e486b");
    EXPECT_EQ(Sha1Hex(text, 4093), "bdcbdfdc651ca020176032da923503117d9e486b");
}

TEST(zSHA1, ResultIsStableAndLaterInputIsAStateError) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t first[20], second[20];
    ASSERT_EQ(SHA1Result(&c, first), 0);
    ASSERT_EQ(SHA1Result(&c, second), 0);
    EXPECT_EQ(memcmp(first, second, 20), 0);
    EXPECT_EQ(first[0], 0xa9);

    EXPECT_EQ(SHA1Input(&c, reinterpret_cast<const uint8_t*>("d"), 1), shaStateError);
    EXPECT_EQ(SHA1Input(&c, reinterpret_cast<const uint8_t*>("d"), 1), shaStateError);
    EXPECT_EQ(SHA1Result(&c, second), shaStateError);
    EXPECT_EQ(SHA1Input(&c, nullptr, 0), 0); // length 0 returns at once
}

TEST(zSHA1, NullArgumentsAndOverlongMessages) {
    SHA1Context c;
    uint8_t digest[20];
    EXPECT_EQ(SHA1Reset(nullptr), shaNull);
    SHA1Reset(&c);
    EXPECT_EQ(SHA1Input(nullptr, digest, 1), shaNull);
    EXPECT_EQ(SHA1Input(&c, nullptr, 1), shaNull);
    EXPECT_EQ(SHA1Result(nullptr, digest), shaNull);
    EXPECT_EQ(SHA1Result(&c, nullptr), shaNull);

    // A length counter close to 2^64 bits: the next bytes overflow it.
    SHA1Reset(&c);
    c.Length_High = 0xFFFFFFFF;
    c.Length_Low = 0xFFFFFFF0;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(SHA1Input(&c, bytes, 4), shaNull);
    EXPECT_EQ(SHA1Input(&c, bytes, 1), shaNull);
    EXPECT_EQ(SHA1Result(&c, digest), shaNull);

    // A context whose block index was overwritten is refused, not overrun.
    SHA1Reset(&c);
    c.Message_Block_Index = 500;
    EXPECT_EQ(SHA1Input(&c, bytes, 4), shaNull);
}

TEST(zBase64, EncodeTable) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const Case& c : cases) {
        int len = int(c.bytes.size());
        std::vector<char> out(size_t(Base64encode_len(len)));
        EXPECT_EQ(Base64encode_len(len), int(strlen(c.text)) + 1);
        EXPECT_EQ(Base64encode(out.data(), c.bytes.data(), len), int(strlen(c.text)) + 1);
        EXPECT_STREQ(out.data(), c.text);

        std::vector<char> back(size_t(Base64decode_len(c.text)));
        int n = Base64decode(back.data(), c.text);
        EXPECT_EQ(std::string(back.data(), size_t(n)), c.bytes) << c.text;
        EXPECT_EQ(back[size_t(n)], 0);
    }
}

// Every 12-bit half of a group, in both halves, gives the characters the
// alphabet names for its two 6-bit parts.
TEST(zBase64, EveryHalfGroupEncodesByTheAlphabet) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes, expected;
    for (uint32_t k = 0; k < 4096; ++k) {
        const uint32_t v = k << 12 | (4095 - k);
        bytes += char(v >> 16);
        bytes += char(v >> 8);
        bytes += char(v);
        for (int shift = 18; shift >= 0; shift -= 6)
            expected += alphabet[(v >> shift) & 63];
    }
    std::vector<char> text(size_t(Base64encode_len(int(bytes.size()))));
    EXPECT_EQ(Base64encode(text.data(), bytes.data(), int(bytes.size())), int(expected.size()) + 1);
    EXPECT_EQ(std::string(text.data()), expected);
}

TEST(zBase64, DecodeStopsAtTheFirstNonAlphabetCharacter) {
    char out[64];
    EXPECT_EQ(Base64decode_len("Zm9v YmFy"), 4);
    EXPECT_EQ(Base64decode(out, "Zm9v YmFy"), 3);
    EXPECT_STREQ(out, "foo");
    EXPECT_EQ(Base64decode(out, "Zm9v\nYmFy"), 3);
    EXPECT_EQ(Base64decode(out, "Zg==Zm9v"), 1);
    EXPECT_STREQ(out, "f");
    EXPECT_EQ(Base64decode(out, "Zm9v-_"), 3); // the URL alphabet is not ours
    EXPECT_EQ(Base64decode(out, "Z"), 0);      // six bits make no byte
    EXPECT_EQ(Base64decode(out, "!!!"), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Base64decode(out, nullptr), 0);
    EXPECT_EQ(Base64decode_len(nullptr), 1);
    EXPECT_EQ(Base64decode_len("Zm9vYmE"), 7);
    EXPECT_EQ(Base64decode(out, "Zm9vYmE"), 5); // unpadded tail
    EXPECT_EQ(std::string(out, 5), "fooba");
}

TEST(zBase64, BadLengths) {
    char out[8] = "xxxxxxx";
    EXPECT_EQ(Base64encode_len(-5), 1);
    EXPECT_EQ(Base64encode(out, "abc", -5), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Base64encode(out, nullptr, 3), 1);
    EXPECT_EQ(Base64encode_len(0x7FFFFFFF), -1);
    EXPECT_EQ(Base64encode_len(1610612733), 2147483645);
    EXPECT_EQ(Base64encode(nullptr, "abc", 3), 0);
    EXPECT_EQ(Base64decode(nullptr, "Zm9v"), 0);
}

TEST(zBase64, AllByteValuesRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 256 * 3 + 1; ++i)
        bytes += char(i * 37);
    std::vector<char> text(size_t(Base64encode_len(int(bytes.size()))));
    Base64encode(text.data(), bytes.data(), int(bytes.size()));
    std::vector<char> back(size_t(Base64decode_len(text.data())));
    int n = Base64decode(back.data(), text.data());
    EXPECT_EQ(std::string(back.data(), size_t(n)), bytes);
}

} // namespace
