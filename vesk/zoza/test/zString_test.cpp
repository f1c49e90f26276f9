#include "zString.h"

#include "foundation/fdString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(zString, EmptyFormsReadAsEmptyAndCompareEqual) {
    zString a;
    zString b;
    b = static_cast<const char*>(nullptr);
    zString c("");
    zString d(nullptr, 5);
    for (const zString* s : {&a, &b, &c, &d}) {
        EXPECT_STREQ(*s, "");
        EXPECT_EQ(s->Length(), 0u);
        EXPECT_EQ((*s)[0u], 0);
    }
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == c);
    EXPECT_FALSE(a != c);
    EXPECT_EQ(zStringCmp::compare(a, c), 0);
}

TEST(zString, ConstructionTakesAtMostLenBytesAndCopiesDeeply) {
    const char src[] = "abcdef";
    zString s(src, 3);
    EXPECT_STREQ(s, "abc");
    zString all(src, zString::kToTerminator);
    EXPECT_STREQ(all, "abcdef");
    // A count past the terminator ends at the terminator.
    zString shortText("ab", 100);
    EXPECT_EQ(shortText.Length(), 2u);

    zString copy(s);
    copy += "X";
    EXPECT_STREQ(s, "abc");
    EXPECT_STREQ(copy, "abcX");
    zString assigned;
    assigned = copy;
    copy.Clear();
    EXPECT_STREQ(assigned, "abcX");

    zString moved(static_cast<zString&&>(assigned));
    EXPECT_STREQ(moved, "abcX");
}

TEST(zString, AssigningOwnTextOrAPartOfItIsSafe) {
    zString s("hello world");
    s = s.Str();
    EXPECT_STREQ(s, "hello world");
    s = s.Str() + 6;
    EXPECT_STREQ(s, "world");
    s = s;
    EXPECT_STREQ(s, "world");
    s.AddToEnd(s.Str(), 3);
    EXPECT_STREQ(s, "worldwor");
    s.Prepend(s.Str() + 5, zString::kToTerminator);
    EXPECT_STREQ(s, "worworldwor");
}

TEST(zString, IndexBeyondTheTextIsZero) {
    zString s("abc");
    EXPECT_EQ(s[0u], 'a');
    EXPECT_EQ(s[2], 'c');
    EXPECT_EQ(s[3u], 0);
    EXPECT_EQ(s[4u], 0);
    EXPECT_EQ(s[1000000u], 0);
    EXPECT_EQ(s[-1], 0);
    EXPECT_EQ(s[size_t(2)], 'c');
    EXPECT_EQ(s[(long long)1 << 40], 0);
}

TEST(zString, AppendPrependAndCharAppend) {
    zString s;
    s.AddToEnd("abc", 2);
    s += "cd";
    s += zString("e");
    s += 'f';
    s += '\0';
    s += static_cast<const char*>(nullptr);
    s.AddToEnd(nullptr, 4);
    EXPECT_STREQ(s, "abcdef");
    s.Prepend("xyz", 1);
    s.Prepend("12", zString::kToTerminator);
    s.Prepend("", 0);
    s.Prepend(nullptr, 3);
    EXPECT_STREQ(s, "12xabcdef");

    zString empty;
    empty.Prepend("p", 1);
    EXPECT_STREQ(empty, "p");
}

// Appending a counted text goes through the same path whatever state the
// string is in: empty, written in place after Preallocate (length not yet
// known), or cut short; every length across the array's growth steps.
TEST(zString, AppendFromEveryStartingState) {
    const std::string source(600, 'q');
    for (int start = 0; start < 3; ++start) {
        for (size_t n = 0; n <= 130; n += (n < 40 ? 1 : 13)) {
            zString s;
            std::string expected;
            if (start == 1) {
                char* p = s.Preallocate(5);
                memcpy(p, "hello", 5);
                expected = "hello";
            } else if (start == 2) {
                s = "a longer text to cut";
                s.Truncate(3);
                expected = "a l";
            }
            const std::string piece = source.substr(0, n) + "!";
            for (int k = 0; k < 5; ++k) {
                s += piece.c_str();
                expected += piece;
            }
            ASSERT_EQ(expected, s.Str()) << start << " " << n;
            ASSERT_EQ(expected.size(), s.Length()) << start << " " << n;
        }
    }
}

// A growing string keeps spare room: a long run of appends moves the text to
// a new array only a few times, and text taken from the string itself (before
// or after a move) is appended intact.
TEST(zString, AppendsKeepSpareCapacity) {
    zString s;
    std::string expected;
    int moves = 0;
    for (int i = 0; i < 4000; ++i) {
        const char* before = s.Str();
        s += char('a' + i % 26);
        expected += char('a' + i % 26);
        moves += s.Str() != before;
    }
    EXPECT_EQ(expected, s.Str());
    EXPECT_LE(moves, 16);

    for (int round = 0; round < 12; ++round) {
        zString part(s.Str() + s.Length() / 2);
        s += s.Str() + s.Length() / 2; // its own second half, whether or not it fits
        expected += part.Str();
        ASSERT_EQ(expected, s.Str()) << round;
    }
    // Shrinking and growing again within the room, after a cut.
    s.Truncate(3);
    s.AddToEnd("xyz", 2);
    EXPECT_STREQ("abcxy", s.Str());
    s = "short";
    s += s;
    EXPECT_STREQ("shortshort", s.Str());
    s = s.Str() + 5;
    EXPECT_STREQ("short", s.Str());
    // A copy or a moved-to string goes on appending correctly.
    zString copy(s);
    copy += "er";
    zString moved(std::move(copy));
    moved += "!";
    EXPECT_STREQ("shorter!", moved.Str());
}

// Every edit made in place is followed correctly by an append, which starts
// at the edited end of the text.
TEST(zString, AppendsFollowEditsMadeInPlace) {
    struct Case {
        const char* name;
        std::function<void(zString&)> edit;
        const char* expected;
    };
    const Case cases[] = {
        {"Clear", [](zString& s) { s.Clear(); }, "+"},
        {"Truncate", [](zString& s) { s.Truncate(3); }, "alp+"},
        {"TruncateAt", [](zString& s) { s.TruncateAt("ha"); }, "alp+"},
        {"SplitAtFirst", [](zString& s) { s.SplitAtFirst(nullptr, "ph"); }, "al+"},
        {"ReplaceChar to zero", [](zString& s) { s.ReplaceChar('h', 0); }, "alp+"},
        {"ReplaceString shorter", [](zString& s) { s.ReplaceString("pha be", "-"); }, "al-ta  +"},
        {"ReplaceString longer", [](zString& s) { s.ReplaceString("a", "AA"); }, "AAlphAA betAA  +"},
        {"LRTrim", [](zString& s) { s.LRTrim(" "); }, "alpha beta+"},
        {"RemoveLastGlyph", [](zString& s) { s.RemoveLastGlyph(); }, "alpha beta +"},
        {"Preallocate and write",
         [](zString& s) {
             char* text = s.Preallocate(10);
             std::strcpy(text, "xyz");
         },
         "xyz+"},
        {"sprintf", [](zString& s) { s.sprintf("%d", 42); }, "42+"},
        {"assign", [](zString& s) { s = "q"; }, "q+"},
        {"Prepend", [](zString& s) { s.Prepend(">"); }, ">alpha beta  +"},
        {"FromCEscapes", [](zString& s) { s.FromCEscapes("a\\tb"); }, "a\tb+"},
    };
    for (const Case& c : cases) {
        zString s("alpha beta  ");
        s += "";
        c.edit(s);
        s += "+";
        EXPECT_STREQ(c.expected, s.Str()) << c.name;
        EXPECT_EQ(std::strlen(c.expected), s.Length()) << c.name;
    }
}

TEST(zString, CuttingOperationsWorkInPlace) {
    zString s("a/b/c");
    const char* array = s.Str();
    s.TruncateAt("/");
    EXPECT_STREQ(s, "a/b");
    EXPECT_EQ(s.Str(), array);
    s.TruncateAt("#");
    EXPECT_STREQ(s, "a/b");
    s.Truncate(10);
    EXPECT_STREQ(s, "a/b");
    s.Truncate(1);
    EXPECT_STREQ(s, "a");
    EXPECT_EQ(s.Str(), array);
    s.Clear();
    EXPECT_STREQ(s, "");
    EXPECT_EQ(s.Str(), array);

    zString multi("x::y::z");
    multi.TruncateAt("::");
    EXPECT_STREQ(multi, "x::y");
    zString atStart("/abc");
    atStart.TruncateAt("/");
    EXPECT_STREQ(atStart, "");
}

TEST(zString, SplitAtFirst) {
    zString s("a/b/c");
    zString rest("old");
    s.SplitAtFirst(&rest, "/");
    EXPECT_STREQ(s, "a");
    EXPECT_STREQ(rest, "b/c");

    zString none("abc");
    none.SplitAtFirst(&rest, "/");
    EXPECT_STREQ(none, "abc");
    EXPECT_STREQ(rest, "");

    zString sep("key: value");
    sep.SplitAtFirst(&rest, ": ");
    EXPECT_STREQ(sep, "key");
    EXPECT_STREQ(rest, "value");

    zString self("a=b");
    self.SplitAtFirst(&self, "=");
    EXPECT_STREQ(self, "a");
}

TEST(zString, ReplaceCharCounts) {
    zString s("a.b.c");
    EXPECT_EQ(s.ReplaceChar('.', '/'), 2);
    EXPECT_STREQ(s, "a/b/c");
    EXPECT_EQ(s.ReplaceChar('x', 'y'), 0);
    zString empty;
    EXPECT_EQ(empty.ReplaceChar('a', 'b'), 0);
}

TEST(zString, ReplaceStringIsLeftToRightWithoutOverlap) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
        int count;
    };
    const Case cases[] = {
        {"banana", "a", "xy", "bxynxynxy", 3}, // growing
        {"banana", "ana", "o", "bona", 1},     // shrinking, no overlap
        {"aaaa", "aa", "b", "bb", 2},
        {"aaa", "a", "aa", "aaaaaa", 3}, // the replacement is never matched again
        {"abab", "ab", "ba", "baba", 2}, // same length
        {"a%20b%20", "%20", " ", "a b ", 2},
        {"abc", "x", "yy", "abc", 0},
        {"abc", "abc", "", "", 1},
        {"abcabc", "b", nullptr, "acac", 2}, // null replacement removes
        {"abc", "", "x", "abc", 0},          // empty pattern changes nothing
        {"", "a", "b", "", 0},
    };
    for (const Case& c : cases) {
        zString s(c.text);
        EXPECT_EQ(s.ReplaceString(c.pattern, c.replacement), c.count) << c.text << " " << c.pattern;
        EXPECT_STREQ(s, c.result) << c.text << " " << c.pattern;
    }
    zString null;
    EXPECT_EQ(null.ReplaceString("a", "b"), 0);
}

TEST(zString, LRTrim) {
    struct Case {
        const char* text;
        const char* set;
        const char* result;
    };
    const Case cases[] = {
        {"  ab c  ", " ", "ab c"}, {"abc", " ", "abc"}, {"    ", " ", ""},       {"\t x \n", " \t\n", "x"},
        {"xxaxx", "x", "a"},       {"abc", "", "abc"},  {"abc", nullptr, "abc"}, {"", " ", ""},
    };
    for (const Case& c : cases) {
        zString s(c.text);
        EXPECT_STREQ(s.LRTrim(c.set), c.result) << '"' << c.text << '"';
        EXPECT_STREQ(s, c.result);
    }

    char dst[4];
    EXPECT_STREQ(zString::LRTrim(dst, "  abcdef", sizeof dst, " "), "abc");
    EXPECT_STREQ(zString::LRTrim(dst, " a  ", sizeof dst, " "), "a");
    char one[1] = {'x'};
    EXPECT_STREQ(zString::LRTrim(one, "abc", 1, " "), "");
    char untouched[2] = {'q', 0};
    EXPECT_STREQ(zString::LRTrim(untouched, "abc", 0, " "), "q");
    EXPECT_STREQ(zString::LRTrim(untouched, "abc", -5, " "), "q");
}

TEST(zString, ToUpperUsesUnicodeCaseMapping) {
    zString s("abc \xC3\xA9t\xC3\xA9 stra\xC3\x9F"
              "e");
    EXPECT_STREQ(s.ToUpper(), "ABC \xC3\x89T\xC3\x89 STRASSE");
    zString empty;
    EXPECT_STREQ(empty.ToUpper(), "");
    // Bytes that are not UTF-8 cannot be case-mapped: left as they are.
    zString bad("ab\xFF");
    EXPECT_STREQ(bad.ToUpper(), "ab\xFF");
}

TEST(zString, RemoveLastGlyph) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"a\xC3\xA9", "a"},
        {"ab", "a"},
        {"x\xF0\x9F\x98\x80", "x"}, // four-byte character
        {"\x80\x80", "\x80\x80"},   // only continuation bytes: unchanged
        {"", ""},
        {"\xE2\x82\xAC", ""},
    };
    for (const Case& c : cases) {
        zString s(c.text);
        EXPECT_STREQ(s.RemoveLastGlyph(), c.result);
    }
}

TEST(zString, LeftRightAndSearching) {
    zString s("abc");
    EXPECT_STREQ(s.Left(10), "abc");
    EXPECT_STREQ(s.Left(1), "a");
    EXPECT_STREQ(s.Right(2), "bc");
    EXPECT_STREQ(s.Right(0), "");
    EXPECT_STREQ(s.Right(99), "abc");

    zString path("a/b/c/d");
    EXPECT_EQ(path.FindNthChar(1, '/'), path.Str() + 1);
    EXPECT_EQ(path.FindNthChar(3, '/'), path.Str() + 5);
    EXPECT_EQ(path.FindNthChar(4, '/'), nullptr);
    EXPECT_EQ(path.FindNthChar(0, '/'), nullptr);
    EXPECT_EQ(path.FindNthChar(-1, '/'), nullptr);
    EXPECT_EQ(path.FindNthChar(1, '\0'), nullptr);
    EXPECT_EQ(zString().FindNthChar(1, 'a'), nullptr);

    zString hay("abcabc");
    EXPECT_EQ(hay.FindSubString("bc"), hay.Str() + 1);
    EXPECT_EQ(hay.FindSubString("bc", 2), hay.Str() + 4);
    EXPECT_EQ(hay.FindSubString("bc", 5), nullptr);
    EXPECT_EQ(hay.FindSubString("bc", 6), nullptr);
    EXPECT_EQ(hay.FindSubString("bc", 0xFFFFFFFF), nullptr);
    EXPECT_EQ(hay.FindSubString(nullptr), nullptr);
    EXPECT_EQ(zString().FindSubString("a"), nullptr);
}

TEST(zString, StartsWithAndEndsWith) {
    zString s("prefix.txt");
    EXPECT_TRUE(s.StartsWith("pre"));
    EXPECT_TRUE(s.StartsWith("prefix.txt"));
    EXPECT_FALSE(s.StartsWith("Pre"));
    EXPECT_FALSE(s.StartsWith("prefix.txt2"));
    EXPECT_FALSE(s.StartsWith(""));
    EXPECT_FALSE(s.StartsWith(nullptr));
    EXPECT_FALSE(zString().StartsWith("a"));
    EXPECT_TRUE(s.EndsWith(".txt"));
    EXPECT_TRUE(s.EndsWith("prefix.txt"));
    EXPECT_FALSE(s.EndsWith(".TXT"));
    EXPECT_FALSE(s.EndsWith("xprefix.txt"));
    EXPECT_FALSE(s.EndsWith(""));
    EXPECT_FALSE(s.EndsWith(nullptr));
    EXPECT_FALSE(zString().EndsWith("a"));
}

TEST(zString, ChecksumIsXorOfLittleEndianWords) {
    EXPECT_EQ(zString().Checksum(), 0);
    EXPECT_EQ(zString("a").Checksum(), 0); // an odd last byte is ignored
    EXPECT_EQ(zString("ab").Checksum(), 0x6261);
    EXPECT_EQ(zString("abcdZ").Checksum(), 0x6261 ^ 0x6463);
}

TEST(zString, ComparisonsAreByteWise) {
    zString a("abc"), b("abd"), upper("ABC");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(upper < a);
    EXPECT_TRUE(a != upper);
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(zString() < a);
    EXPECT_TRUE(zString() == static_cast<const char*>(nullptr));
    EXPECT_GT(zStringCmp::compare(b, a), 0);
    EXPECT_LT(zStringCmp::compare(zString(), a), 0);

    std::map<zString, int, zStringCmp> sorted{{zString("b"), 2}, {zString("a"), 1}, {zString("B"), 0}};
    std::string order;
    for (auto& [k, v] : sorted)
        order += k.Str();
    EXPECT_EQ(order, "Bab");
}

TEST(zString, CaseInsensitiveComparisons) {
    EXPECT_EQ(zString::strcasecmp("Abc", "aBC"), 0);
    EXPECT_LT(zString::strcasecmp("abc", "ABD"), 0);
    EXPECT_EQ(zString::strcasecmp(nullptr, ""), 0);
    EXPECT_EQ(zString::strncasecmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(zString::strncasecmp("abcX", "ABCy", 4), 0);

    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", false},       {"Abc", "aBC", true},  {"abc", "abcd", false}, {"abcd", "abc", false},
        {nullptr, "a", false}, {"a", nullptr, false}, {"a", "b", false},      {"Z[", "z[", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zString::string_equal(c.a, c.b), c.equal)
            << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");

    EXPECT_TRUE(zString::string_equal("HTTP/1.1", "http/1.0", 5));
    EXPECT_FALSE(zString::string_equal("HTTP/1.1", "http/1.0", 8));
    EXPECT_TRUE(zString::string_equal("ab", "AB", 10)); // both end within n
    EXPECT_FALSE(zString::string_equal("ab", "ABc", 10));
    EXPECT_FALSE(zString::string_equal("ab", "ab", 0));
    EXPECT_FALSE(zString::string_equal("ab", "ab", -1));
    EXPECT_FALSE(zString::string_equal(nullptr, "ab", 2));
}

TEST(zString, NumberParsingWithGarbage) {
    struct Case {
        const char* text;
        int value;
    };
    const Case ints[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+8", 8},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"  ", 0},
        {"0x1F", 0},
        {"3.9", 3},
        {"\t\n12", 12},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"- 5", 0},
    };
    for (const Case& c : ints)
        EXPECT_EQ(zString(c.text).AsInt32(), c.value) << '"' << c.text << '"';
    EXPECT_EQ(zString().AsInt32(), 0);

    EXPECT_FLOAT_EQ(zString("1.5").AsFloat(), 1.5f);
    EXPECT_FLOAT_EQ(zString(" -2.25e1 units").AsFloat(), -22.5f);
    EXPECT_EQ(zString("abc").AsFloat(), 0.0f);
    EXPECT_EQ(zString("").AsFloat(), 0.0f);
    EXPECT_EQ(zString().AsFloat(), 0.0f);
    EXPECT_EQ(zString(".").AsFloat(), 0.0f);
}

TEST(zString, SetUInt32) {
    zString s("old");
    EXPECT_STREQ(s.SetUInt32(255, 16), "ff");
    EXPECT_STREQ(s.SetUInt32(4294967295u, 10), "4294967295");
    EXPECT_STREQ(s.SetUInt32(0, 16), "0");
    EXPECT_STREQ(s.SetUInt32(255, 8), "");
    EXPECT_STREQ(s.SetUInt32(255, 2), "");
}

TEST(zString, FourCharacterCodes) {
    unsigned code = 0;
    EXPECT_EQ(zString::Get4CCCC(&code, "vido"), 0);
    EXPECT_EQ(code, 0x7669646Fu);
    EXPECT_EQ(zString::Get4CCCC(&code, "ab"), 0);
    EXPECT_EQ(code, 0x61620000u);
    EXPECT_EQ(zString::Get4CCCC(&code, "abcdef"), 0);
    EXPECT_EQ(code, 0x61626364u);
    EXPECT_EQ(zString::Get4CCCC(&code, nullptr), 0);
    EXPECT_EQ(code, 0u);
    // Bytes after the terminator count as zero even when the buffer holds more.
    const char buffer[5] = {'a', 0, 'c', 'd', 0};
    zString::Get4CCCC(&code, buffer);
    EXPECT_EQ(code, 0x61000000u);
    EXPECT_EQ(zString("Rmod").Get4CCCC(&code), 0);
    EXPECT_EQ(code, 0x526D6F64u);

    char out[5];
    EXPECT_EQ(zString::Set4CCCC(out, 0x7669646F), 0);
    EXPECT_STREQ(out, "vido");
    EXPECT_EQ(zString::Set4CCCC(out, 0x61620063), -1); // written anyway
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[3], 'c');
    EXPECT_EQ(out[4], 0);

    zString s;
    EXPECT_EQ(s.Set4CCCC(0x7669646F), 0);
    EXPECT_STREQ(s, "vido");
    EXPECT_EQ(s.Set4CCCC(0x7669647F), -1);
    EXPECT_STREQ(s, "");
    s = "keep";
    EXPECT_EQ(s.Set4CCCC(0x00696400), -1);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(s.Set4CCCC(0x20202020), 0);
    EXPECT_STREQ(s, "    ");
}

TEST(zString, CEscapesRoundTrip) {
    zString s;
    EXPECT_EQ(s.ToCEscapes("a\tb\nc\\d\r"), 0);
    EXPECT_STREQ(s, "a\\tb\\nc\\d\r");
    zString back;
    EXPECT_EQ(back.FromCEscapes(s), 0);
    EXPECT_STREQ(back, "a\tb\nc\\d\r");

    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"\\x", "\\x"}, {"\\N\\T", "\n\t"}, {"end\\", "end\\"}, {"\\\\n", "\\\n"}, {"", ""},
    };
    for (const Case& c : cases) {
        back.FromCEscapes(c.text);
        EXPECT_STREQ(back, c.result) << c.text;
    }
    s.ToCEscapes("a\tbc", 2);
    EXPECT_STREQ(s, "a\\t");
}

TEST(zString, PascalStrings) {
    unsigned char p[8] = {3, 'a', 'b', 'c', 'x', 'x', 'x', 'x'};
    zString s;
    EXPECT_STREQ(s.FromPascal(p), "abc");
    const unsigned char empty[1] = {0};
    EXPECT_STREQ(s.FromPascal(empty), "");

    EXPECT_STREQ(zString::p2cstr(p), "abc");
    char c[8] = "hello";
    unsigned char* pc = zString::c2pstr(c);
    EXPECT_EQ(pc[0], 5);
    EXPECT_EQ(memcmp(pc + 1, "hello", 5), 0);

    char dst[300];
    const unsigned char src[4] = {2, 'h', 'i', '!'};
    EXPECT_STREQ(zString::p2cstrcpy(dst, src), "hi");

    unsigned char pdst[300];
    zString::c2pstrcpy(pdst, "abc");
    EXPECT_EQ(pdst[0], 3);
    EXPECT_EQ(memcmp(pdst + 1, "abc", 3), 0);

    std::string longText(300, 'z');
    zString::c2pstrcpy(pdst, longText.c_str());
    EXPECT_EQ(pdst[0], 300 % 256);

    std::vector<char> big(300, 'q');
    big.back() = 0;
    unsigned char* capped = zString::c2pstr(big.data());
    EXPECT_EQ(capped[0], 255);
}

TEST(zString, Sprintf) {
    zString s("previous");
    EXPECT_STREQ(s.sprintf("%d", 7), "7");
    EXPECT_STREQ(s.sprintf("%s-%04x-%.2f", "id", 255, 1.5), "id-00ff-1.50");
    EXPECT_STREQ(s.sprintf("%s", ""), "");
    std::string longText(100000, 'x');
    s.sprintf("<%s>", longText.c_str());
    EXPECT_EQ(s.Length(), 100002u);
    EXPECT_EQ(s[100001u], '>');
}

TEST(zString, SprintfFailureGivesTheFixedText) {
    // A wide character that the C locale cannot write makes the formatter fail.
    zString s;
    const wchar_t wide[] = {0xE9, 0};
    EXPECT_STREQ(s.sprintf("%ls", wide), "<Internal Error: sprintf format not understood>");
}

TEST(zString, TeanHexFormRoundTrips) {
    zString s("abc");
    s.TeanEncode("secret");
    EXPECT_EQ(s.Length(), 6u);
    for (unsigned i = 0; i < s.Length(); ++i)
        EXPECT_TRUE(isxdigit(s[i]) && !islower(s[i])) << s.Str();
    s.TeanDecode("secret");
    EXPECT_STREQ(s, "abc");

    const char* texts[] = {"a", "password1", "exactly16bytes!!", "a longer text with \xC3\xA9 in it, 37 b"};
    for (const char* text : texts) {
        zString t(text);
        t.TeanEncode("key");
        EXPECT_EQ(t.Length(), 2 * strlen(text));
        EXPECT_STRNE(t, text);
        std::string lowerHex(t.Str());
        for (char& ch : lowerHex)
            ch = char(tolower(ch));
        zString lower(lowerHex.c_str());
        t.TeanDecode("key");
        EXPECT_STREQ(t, text);
        lower.TeanDecode("key"); // either case of hex digits
        EXPECT_STREQ(lower, text);
        zString wrong(text);
        wrong.TeanEncode("key");
        wrong.TeanDecode("other");
        if (strlen(text) >= 8) {
            EXPECT_STRNE(wrong, text);
        }
    }

    zString empty;
    EXPECT_STREQ(empty.TeanEncode("k"), "");
    EXPECT_STREQ(empty.TeanDecode("k"), "");
}

TEST(zString, TeanDecodeOfGarbageStaysInBounds) {
    const char* garbage[] = {
        "Z", "ZZ", "GG12", "123", "not hex at all, but long enough", "00000000000000000"};
    for (const char* g : garbage) {
        zString s(g);
        s.TeanDecode("k");
        EXPECT_LE(s.Length(), strlen(g) / 2) << g;
    }
    // An odd last digit is ignored.
    zString s("abc");
    s.TeanEncode("k");
    zString odd(s);
    odd += "F";
    odd.TeanDecode("k");
    EXPECT_STREQ(odd, "abc");
}

TEST(zString, PreallocateHandsOutAFillableArray) {
    zString s("old");
    char* p = s.Preallocate(5);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[5], 0);
    memcpy(p, "hello", 5);
    EXPECT_STREQ(s, "hello");
    p = s.Preallocate(-3);
    EXPECT_EQ(p[0], 0);
    EXPECT_STREQ(s, "");
    // A smaller text reuses the array, and appends start after what was written.
    char* again = s.Preallocate(3);
    EXPECT_EQ(again, p);
    memcpy(again, "abc", 3);
    s += "d";
    EXPECT_STREQ(s, "abcd");
}

TEST(zString, WideAndLayerStrings) {
    const unsigned short wide[] = {'h', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
    zString s(wide, -1);
    EXPECT_STREQ(s, "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_STREQ(s.SetWideStr(wide, 2), "h\xC3\xA9");
    EXPECT_STREQ(s.SetWideStr(nullptr, 4), "");
    EXPECT_STREQ(s.SetWideStr(wide, 0), "");

    fdStringRef cf = fdStringCreateWithUTF8("caf\xC3\xA9");
    zString fromCf(cf);
    EXPECT_STREQ(fromCf, "caf\xC3\xA9");
    fdRelease(cf);
    EXPECT_STREQ(fromCf.SetCFString(nullptr), "");
    fdStringRef empty = fdStringCreateWithUTF8("");
    fromCf = "x";
    EXPECT_STREQ(fromCf.SetCFString(empty), "");
    fdRelease(empty);
}

} // namespace
