#include "foundation/fdString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns one reference for the length of a test.
struct Ref {
    fdStringRef s;
    explicit Ref(fdStringRef r) : s(r) {}
    ~Ref() { fdRelease(s); }
};

std::u16string Units(fdStringRef s) {
    std::u16string u(size_t(fdStringGetLength(s)), 0);
    fdStringGetCharacters(s, 0, long(u.size()), reinterpret_cast<uint16_t*>(u.data()));
    return u;
}

std::string Bytes(fdStringRef s, unsigned encoding, unsigned char loss, long* converted = nullptr) {
    long used = 0;
    long n = fdStringGetBytes(s, 0, fdStringGetLength(s), encoding, loss, nullptr, 0, &used);
    std::string out(size_t(used), 0);
    long filled = 0;
    long n2 = fdStringGetBytes(s, 0, fdStringGetLength(s), encoding, loss,
                               reinterpret_cast<unsigned char*>(out.data()), used, &filled);
    EXPECT_EQ(n, n2);
    EXPECT_EQ(used, filled);
    if (converted) *converted = n;
    return out;
}

TEST(fdString, DecodesEveryEncoding) {
    struct Case {
        unsigned encoding;
        std::string bytes;
        std::u16string units;
    };
    const Case cases[] = {
        {fdEncodingUTF8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
        {fdEncodingISOLatin1, "\xE9\xFF\x80", u"\u00E9\u00FF\u0080"},
        {fdEncodingWindowsLatin1, "\x80\xE9\x9F", u"\u20AC\u00E9\u0178"},
        {fdEncodingMacRoman, "\x8E\xA5\xD2", u"\u00E9\u2022\u201C"},
        {fdEncodingMacJapanese, "A\x82\xA0\x88\x9F", u"A\u3042\u4E9C"},
        {fdEncodingUTF8, "", u""},
    };
    for (const Case& c : cases) {
        Ref s(fdStringCreateWithBytes(c.bytes.data(), long(c.bytes.size()), c.encoding));
        ASSERT_NE(s.s, nullptr) << c.encoding;
        EXPECT_EQ(Units(s.s), c.units) << c.encoding;
        // And back again.
        EXPECT_EQ(Bytes(s.s, c.encoding, 0), c.bytes) << c.encoding;
    }
}

TEST(fdString, RefusesInvalidBytesInEveryEncoding) {
    struct Case {
        unsigned encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {fdEncodingUTF8, "\xC0\xAF"},             // overlong
        {fdEncodingUTF8, "\xE0\x80\xAF"},         // overlong
        {fdEncodingUTF8, "\xED\xA0\x80"},         // encoded surrogate
        {fdEncodingUTF8, "ab\xE2\x82"},           // cut short
        {fdEncodingUTF8, "\x80"},                 // stray continuation
        {fdEncodingUTF8, "\xF4\x90\x80\x80"},     // past U+10FFFF
        {fdEncodingUTF8, "\xFF"},                 // never valid
        {fdEncodingUTF8, "\xF8\x88\x80\x80\x80"}, // five-byte form
        {fdEncodingUTF8, "\xC3("},                // bad continuation
        {fdEncodingWindowsLatin1, "a\x81"},       // unassigned in code page 1252
        {fdEncodingWindowsLatin1, "\x8D"},
        {fdEncodingMacJapanese, "\x82"},     // lead byte without trail
        {fdEncodingMacJapanese, "\x82\x20"}, // trail byte out of range
        {fdEncodingMacJapanese, "\xFF\xFF"},
    };
    for (const Case& c : cases) {
        fdStringRef s = fdStringCreateWithBytes(c.bytes.data(), long(c.bytes.size()), c.encoding);
        EXPECT_EQ(s, nullptr) << c.encoding << " " << c.bytes;
        fdRelease(s);
    }
    // Single-byte encodings that define every byte decode anything.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    for (unsigned e : {fdEncodingISOLatin1, fdEncodingMacRoman}) {
        Ref s(fdStringCreateWithBytes(all.data(), 256, e));
        ASSERT_NE(s.s, nullptr) << e;
        EXPECT_EQ(fdStringGetLength(s.s), 256);
        EXPECT_EQ(Bytes(s.s, e, 0), all) << e;
    }
    EXPECT_EQ(fdStringCreateWithBytes("abc", 3, 99), nullptr);
    EXPECT_EQ(fdStringCreateWithBytes("abc", -1, fdEncodingUTF8), nullptr);
    EXPECT_EQ(fdStringCreateWithBytes(nullptr, 3, fdEncodingUTF8), nullptr);
    EXPECT_EQ(fdStringCreateWithUTF8("\xFF"), nullptr);
    EXPECT_EQ(fdStringCreateWithCharacters(nullptr, 2), nullptr);
    const uint16_t one[1] = {'a'};
    EXPECT_EQ(fdStringCreateWithCharacters(one, -1), nullptr);
}

TEST(fdString, EncodingStopsOrSubstitutesMissingCharacters) {
    Ref s(fdStringCreateWithUTF8("ab\xE2\x82\xAC"
                                 "cd")); // the euro sign: not in Latin 1
    long converted = 0;
    EXPECT_EQ(Bytes(s.s, fdEncodingISOLatin1, 0, &converted), "ab");
    EXPECT_EQ(converted, 2);
    EXPECT_EQ(Bytes(s.s, fdEncodingISOLatin1, '?', &converted), "ab?cd");
    EXPECT_EQ(converted, 5);
    EXPECT_EQ(Bytes(s.s, fdEncodingWindowsLatin1, 0), "ab\x80"
                                                      "cd");
    EXPECT_EQ(Bytes(s.s, fdEncodingMacRoman, 0), "ab\xDB"
                                                 "cd");

    // A lone surrogate is a character no encoding holds, UTF-8 included.
    const uint16_t lone[] = {'x', 0xD800, 'y'};
    Ref l(fdStringCreateWithCharacters(lone, 3));
    EXPECT_EQ(Bytes(l.s, fdEncodingUTF8, 0, &converted), "x");
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(Bytes(l.s, fdEncodingUTF8, '_'), "x_y");

    EXPECT_EQ(fdStringGetBytes(s.s, 0, 5, 99, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(fdStringGetBytes(s.s, 7, 1, fdEncodingUTF8, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(fdStringGetBytes(s.s, -1, 1, fdEncodingUTF8, 0, nullptr, 0, nullptr), 0);
}

TEST(fdString, SmallBufferNeverSplitsACharacter) {
    Ref s(fdStringCreateWithUTF8("a\xE2\x82\xAC"
                                 "b"));
    unsigned char buf[8] = {};
    long used = 0;
    EXPECT_EQ(fdStringGetBytes(s.s, 0, 3, fdEncodingUTF8, 0, buf, 3, &used), 1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(fdStringGetBytes(s.s, 0, 3, fdEncodingUTF8, 0, buf, 4, &used), 2);
    EXPECT_EQ(used, 4);
    // A range clipped to the string.
    EXPECT_EQ(fdStringGetBytes(s.s, 1, 100, fdEncodingUTF8, 0, buf, 8, &used), 2);
    EXPECT_EQ(used, 4);
    uint16_t units[4] = {};
    EXPECT_EQ(fdStringGetCharacters(s.s, 1, 100, units), 2);
    EXPECT_EQ(units[0], 0x20AC);
    EXPECT_EQ(fdStringGetCharacters(s.s, 3, 1, units), 0);
}

TEST(fdString, UppercaseIsFullAndLocaleFree) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"abc", "ABC"},
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
        {"istanbul", "ISTANBUL"}, // no Turkish dotted capital I
        {"\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3"},
        {"123 !", "123 !"},
    };
    for (const Case& c : cases) {
        Ref s(fdStringCreateWithUTF8(c.in));
        Ref up(fdStringCreateUppercase(s.s));
        EXPECT_EQ(Bytes(up.s, fdEncodingUTF8, 0), c.out) << c.in;
    }
    EXPECT_EQ(fdStringCreateUppercase(nullptr), nullptr);
}

TEST(fdString, ReferenceCountingAndSizes) {
    fdStringRef s = fdStringCreateWithUTF8(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fdStringGetLength(s), 0);
    EXPECT_EQ(fdRetain(s), s);
    fdRelease(s);
    EXPECT_EQ(fdStringGetLength(s), 0); // still held once
    fdRelease(s);
    fdRelease(nullptr);
    EXPECT_EQ(fdStringGetLength(nullptr), 0);

    EXPECT_EQ(fdStringGetMaximumSizeForEncoding(10, fdEncodingUTF8), 30);
    EXPECT_EQ(fdStringGetMaximumSizeForEncoding(10, fdEncodingISOLatin1), 10);
    EXPECT_EQ(fdStringGetMaximumSizeForEncoding(10, 99), -1);
    EXPECT_EQ(fdStringGetMaximumSizeForEncoding(-1, fdEncodingUTF8), -1);
}

} // namespace
