#include "zBabel.h"
#include "zBuffer.h"
#include "zCFString.h"

#include "foundation/fdString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Converted(unsigned dst, const std::string& src, unsigned srcEnc, const char* loss, int* rc) {
    zString out("unchanged");
    *rc = zBabel::Convert(&out, dst, src.data(), int(src.size()), srcEnc, loss);
    return out.Str();
}

TEST(zBabel, ConvertsBetweenEncodings) {
    struct Case {
        unsigned from;
        std::string bytes;
        unsigned to;
        std::string result;
    };
    const Case cases[] = {
        {kBabelISOLatin1, "\xE9", kBabelUTF8, "\xC3\xA9"},
        {kBabelUTF8, "\xC3\xA9", kBabelISOLatin1, "\xE9"},
        {kBabelWindowsLatin1, "\x80", kBabelUTF8, "\xE2\x82\xAC"},
        {kBabelUTF8, "\xE2\x82\xAC", kBabelMacRoman, "\xDB"},
        {kBabelMacRoman, "caf\x8E", kBabelWindowsLatin1, "caf\xE9"},
        {kBabelMacJapanese, "\x82\xA0", kBabelUTF8, "\xE3\x81\x82"},
        {kBabelUTF8, "\xE3\x81\x82", kBabelMacJapanese, "\x82\xA0"},
        {kBabelUTF8, "plain", kBabelUTF8, "plain"},
    };
    for (const Case& c : cases) {
        int rc = 0;
        EXPECT_EQ(Converted(c.to, c.bytes, c.from, nullptr, &rc), c.result) << c.bytes;
        EXPECT_EQ(rc, 0);
    }
    // Equal encodings copy the bytes unchanged, even where they are not valid text.
    int rc = 0;
    EXPECT_EQ(Converted(kBabelUTF8, "\xFF\xFE", kBabelUTF8, nullptr, &rc), "\xFF\xFE");
    EXPECT_EQ(rc, 0);
    // A length of -1 reads up to the terminator.
    zString out;
    EXPECT_EQ(zBabel::Convert(&out, kBabelUTF8, "\xE9t\xE9", -1, kBabelISOLatin1, nullptr), 0);
    EXPECT_STREQ(out, "\xC3\xA9t\xC3\xA9");
}

TEST(zBabel, MissingCharactersStopOrAreSubstituted) {
    const std::string text = "ab\xE2\x80\xB0"
                             "cd"; // per mille: in Mac Roman, not in Latin 1
    int rc = 0;
    EXPECT_EQ(Converted(kBabelISOLatin1, text, kBabelUTF8, nullptr, &rc), "ab");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Converted(kBabelISOLatin1, text, kBabelUTF8, "?", &rc), "ab?cd");
    EXPECT_EQ(Converted(kBabelISOLatin1, text, kBabelUTF8, "", &rc), "ab"); // empty loss text: no byte
    EXPECT_EQ(Converted(kBabelMacRoman, text, kBabelUTF8, nullptr, &rc), "ab\xE4"
                                                                         "cd");
    const std::string han = "x\xE4\xB8\x80y"; // a Han character Mac Roman lacks
    EXPECT_EQ(Converted(kBabelMacRoman, han, kBabelUTF8, nullptr, &rc), "x");
    EXPECT_EQ(Converted(kBabelMacRoman, han, kBabelUTF8, "*", &rc), "x*y");

    // Nothing convertible: -1 and the output untouched.
    EXPECT_EQ(Converted(kBabelISOLatin1, "\xE2\x80\xB0", kBabelUTF8, nullptr, &rc), "unchanged");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(Converted(kBabelISOLatin1, "", kBabelUTF8, nullptr, &rc), "unchanged");
    EXPECT_EQ(rc, -1);
}

TEST(zBabel, InvalidInputInEveryEncodingIsRefused) {
    struct Case {
        unsigned from;
        std::string bytes;
        unsigned to;
        bool decodable; // ConvertToWide only decodes
    };
    const Case cases[] = {
        {kBabelUTF8, "ok\xC0\xAF", kBabelISOLatin1, false},
        {kBabelUTF8, "\xED\xA0\x80", kBabelMacRoman, false},
        {kBabelUTF8, "\xE2\x82", kBabelISOLatin1, false},
        {kBabelWindowsLatin1, "\x81", kBabelUTF8, false},
        {kBabelMacJapanese, "\x82", kBabelUTF8, false},
        {kBabelMacJapanese, "\x82\x20", kBabelUTF8, false},
        {0x61626364, "abc", kBabelUTF8, false}, // unknown source encoding
        {kBabelUTF8, "abc", 0x61626364, true},  // unknown target encoding
    };
    for (const Case& c : cases) {
        int rc = 0;
        EXPECT_EQ(Converted(c.to, c.bytes, c.from, "?", &rc), "unchanged") << c.bytes;
        EXPECT_EQ(rc, -1) << c.bytes;
        zBuffer wide(4, 0);
        EXPECT_EQ(zBabel::ConvertToWide(wide, c.bytes.data(), int(c.bytes.size()), c.from),
                  c.decodable ? 0 : -1)
            << c.bytes;
    }
    zString out("x");
    EXPECT_EQ(zBabel::Convert(nullptr, kBabelUTF8, "a", 1, kBabelISOLatin1, nullptr), -1);
    EXPECT_EQ(zBabel::Convert(&out, kBabelUTF8, nullptr, 1, kBabelISOLatin1, nullptr), -1);
    EXPECT_STREQ(out, "x");
}

TEST(zBabel, ConvertToWide) {
    zBuffer b;
    ASSERT_EQ(zBabel::ConvertToWide(b, "abc", -1, kBabelUTF8), 0);
    ASSERT_EQ(b.GetSize(), 8u);
    const unsigned short* u = reinterpret_cast<const unsigned short*>(b.GetData());
    EXPECT_EQ(u[0], 'a');
    EXPECT_EQ(u[2], 'c');
    EXPECT_EQ(u[3], 0);

    ASSERT_EQ(zBabel::ConvertToWide(b, "\xF0\x9F\x98\x80z", 5, kBabelUTF8), 0);
    ASSERT_EQ(b.GetSize(), 8u); // a surrogate pair, z and the zero unit
    u = reinterpret_cast<const unsigned short*>(b.GetData());
    EXPECT_EQ(u[0], 0xD83D);
    EXPECT_EQ(u[1], 0xDE00);

    ASSERT_EQ(zBabel::ConvertToWide(b, "\xE9", 1, kBabelISOLatin1), 0);
    EXPECT_EQ(reinterpret_cast<const unsigned short*>(b.GetData())[0], 0xE9);
    ASSERT_EQ(zBabel::ConvertToWide(b, "abc", 0, kBabelUTF8), 0);
    EXPECT_EQ(b.GetSize(), 2u);
    // Embedded zero bytes are text when a length is given.
    ASSERT_EQ(zBabel::ConvertToWide(b, "a\0b", 3, kBabelUTF8), 0);
    EXPECT_EQ(b.GetSize(), 8u);
}

TEST(zBabel, ConvertWideToUTF8) {
    const unsigned short text[] = {'h', 0xE9, 0, 'x'};
    zString out("old");
    EXPECT_EQ(zBabel::ConvertWideToUTF8(out, text, 0), 0);
    EXPECT_STREQ(out, "");
    out = "old";
    EXPECT_EQ(zBabel::ConvertWideToUTF8(out, text, -5), 0);
    EXPECT_STREQ(out, "h\xC3\xA9");
    EXPECT_EQ(zBabel::ConvertWideToUTF8(out, text, 1), 0);
    EXPECT_STREQ(out, "h");
    EXPECT_EQ(zBabel::ConvertWideToUTF8(out, nullptr, 3), 0);
    EXPECT_STREQ(out, "");

    // Without a zero unit the count stops at 409,601 units.
    std::vector<unsigned short> unterminated(409601 + 100, 'a');
    unterminated[409601] = 'b';
    EXPECT_EQ(zBabel::ConvertWideToUTF8(out, unterminated.data(), -1), 0);
    EXPECT_EQ(out.Length(), 409601u);
    EXPECT_EQ(out.FindNthChar(1, 'b'), nullptr);

    // A lone surrogate: the part before it, or -1 with nothing before it.
    const unsigned short lone[] = {'o', 'k', 0xDC00, 'z'};
    EXPECT_EQ(zBabel::ConvertWideToUTF8(out, lone, 4), 0);
    EXPECT_STREQ(out, "ok");
    out = "kept";
    EXPECT_EQ(zBabel::ConvertWideToUTF8(out, lone + 2, 2), -1);
    EXPECT_STREQ(out, "kept");
}

TEST(zBabel, Compare) {
    struct Case {
        const char* a;
        const char* b;
        unsigned flags;
        int result;
    };
    const Case cases[] = {
        {"\xC3\x89t\xC3\xA9", "ete", 6, 0},  // capitalised, accented = plain lower case
        {"\xC3\xA9t\xC3\xA9", "ete", 2, -1}, // case only: accents still count
        {"\xC3\x89t\xC3\xA9", "ete", 4, -1}, // accents only: case still counts
        {"hello world", "o w", 1, 0},        // plain find
        {"hello world", "xyz", 1, 1},
        {"Hello W\xC3\xB6rld", "wor", 7, 0}, // find ignoring case and accents
        {"Hello W\xC3\xB6rld", "xyz", 7, -1},
        {"abc", "ABC", 3, 0}, // find with b not shorter than a: whole texts
        {"ab", "ABC", 3, -1},
        {"e\xCC\x81", "\xC3\xA9", 2, 0}, // decomposed = composed
        {"\xEF\xBC\xA1", "a", 2, 0},     // full-width A
        {"abc", "abd", 0, -1},
        {"abd", "abc", 0, 1},
        {"same", "same", 0, 0},
        {"a\xFF", "a", 2, 1}, // not UTF-8: fails
        {nullptr, "a", 2, 1},
        {"a", nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        int r = zBabel::Compare(c.a, c.b, c.flags);
        if (c.flags == 0 && r != 0) r = r > 0 ? 1 : -1; // the plain mode orders like strcmp
        EXPECT_EQ(r, c.result) << (&c - cases);
    }
    const char* p = "x";
    EXPECT_EQ(zBabel::Compare(p, p, 7), 0);
    EXPECT_EQ(zBabel::Compare(nullptr, nullptr, 7), 0); // the same pointer
}

TEST(zCFString, SetRefAndNull) {
    zCFString fresh(nullptr);
    fdStringRef held = fresh.Set(nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(fdStringGetLength(held), 0);
    EXPECT_EQ(fresh.Ref(), held);

    fdStringRef replaced = fresh.set_string("abc");
    EXPECT_EQ(fdStringGetLength(replaced), 3);
    EXPECT_EQ(fresh.Ref(nullptr), replaced);
    EXPECT_EQ(fresh.Set(nullptr), replaced);
    fdStringRef other = fresh.Ref("de");
    EXPECT_EQ(fdStringGetLength(other), 2);

    zString out;
    EXPECT_STREQ(zCFString::Convert(out, other), "de");
    zCFString invalid("\xFF");
    EXPECT_EQ(fdStringGetLength(invalid.Ref()), 0);

    zCFString copy(fresh);
    EXPECT_EQ(copy.Ref(), fresh.Ref()); // shared, held twice
    copy = zCFString("\xC3\xA9");
    EXPECT_STREQ(zCFString::Convert(out, copy.Ref()), "\xC3\xA9");
    EXPECT_EQ(fdStringGetLength(fresh.Ref()), 2);
}

TEST(zCFString, ConvertReportsFailures) {
    zString out("old");
    const unsigned short text[] = {'a', 0x20AC};
    EXPECT_STREQ(zCFString::Convert(out, text, 2), "a\xE2\x82\xAC");
    EXPECT_STREQ(zCFString::Convert(out, text, 0), "");
    EXPECT_STREQ(zCFString::Convert(out, nullptr, 4), "");
    fdStringRef none = nullptr;
    out = "old";
    EXPECT_STREQ(zCFString::Convert(out, none), "");

    const unsigned short lone[] = {'b', 'a', 'd', 0xD800};
    out = "old";
    testing::internal::CaptureStderr();
    EXPECT_STREQ(zCFString::Convert(out, lone, 4), "");
    std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostic.find("bad?"), std::string::npos) << diagnostic;
}

} // namespace
