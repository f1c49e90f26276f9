#include "CByteArray.h"
#include "CDictionary.h"
#include "CString.h"
#include "RObject.h"

#include "foundation/fdString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Str = RObject<CString>;

Str U(const char* text) {
    return Str(new CString(text));
}
Str W(const wchar_t* text) {
    return Str(new CString(text));
}

std::wstring Wide(const CString* s) {
    return s != nullptr ? std::wstring(s->GetWChars()) : L"(null)";
}
std::string Utf8(const CString* s) {
    return s != nullptr ? std::string(s->GetChars()) : "(null)";
}

std::vector<std::wstring> Parts(CArray<CString>* array) {
    std::vector<std::wstring> parts;
    for (int i = 0; i < array->GetCount(); ++i)
        parts.push_back(Wide(Str(array->Get(i))));
    return parts;
}

TEST(StringTest, EmptyAndAbsentTexts) {
    for (Str s : {Str(new CString()), U(nullptr), U(""), W(nullptr), W(L""), Str(new CString("abc", 0)),
                  Str(new CString("abc", -4)), Str(new CString(L"abc", -1)),
                  Str(new CString(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)))}) {
        EXPECT_EQ(0, s->len);
        ASSERT_NE(nullptr, s->GetChars());
        EXPECT_STREQ("", s->GetChars());
        EXPECT_STREQ(L"", s->GetWChars());
        EXPECT_TRUE(s->IsNullOrEmpty());
        EXPECT_TRUE(s->IsType(FourCharCode("text")));
    }
    const CString* absent = nullptr;
    EXPECT_EQ(nullptr, CString::GetChars(absent));
    EXPECT_EQ(nullptr, CString::GetWChars(absent));
    EXPECT_EQ(0, CString::GetLength(absent));
    EXPECT_TRUE(CString::IsNullOrEmpty(absent));
    EXPECT_TRUE(CString::IsNullOrWhiteSpace(absent));
    EXPECT_EQ(L"", Wide(Str(CString::Clone(absent))));
}

TEST(StringTest, LengthsCountCharacters) {
    // e-acute, euro sign and a character outside the basic plane: 2, 3 and 4 bytes.
    Str s = U("a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e");
    EXPECT_EQ(4, s->len);
    EXPECT_EQ(std::wstring(L"a\u00e9\u20ac\U0001D11E"), Wide(s));
    EXPECT_EQ(0x1D11E, s->GetWChar(3));
    EXPECT_EQ(4, CString::GetLength("a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e"));

    // The wide form converts back to the same bytes.
    Str back = W(L"a\u00e9\u20ac\U0001D11E");
    EXPECT_EQ(std::string("a\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e"), Utf8(back));
    EXPECT_EQ(4, back->len);

    Str cut = Str(new CString("ab\0cd", 5));
    EXPECT_EQ(2, cut->len);
    Str both = Str(new CString("\xc3\xa9", "x"));
    EXPECT_EQ(2, both->len);
    Str wideBoth = Str(new CString(L"ab", static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(L"ab", Wide(wideBoth));
    Str wideCut = Str(new CString(L"abcdef", 3));
    EXPECT_EQ(L"abc", Wide(wideCut));
    // A huge count stops at the end of the text.
    EXPECT_EQ(3, Str(new CString("xyz", INT_MAX))->len);
    EXPECT_EQ(3, Str(new CString(L"xyz", INT_MAX))->len);

    wchar_t* plainWide = CString::GetWChars("\xc3\xa9t\xc3\xa9");
    EXPECT_STREQ(L"\u00e9t\u00e9", plainWide);
    delete[] plainWide;
    char* plain = CString::GetChars(L"\u00e9t\u00e9");
    EXPECT_STREQ("\xc3\xa9t\xc3\xa9", plain);
    delete[] plain;
    wchar_t* none = CString::GetWChars(static_cast<const char*>(nullptr));
    EXPECT_STREQ(L"", none);
    delete[] none;
    EXPECT_EQ(0, CString::GetLength(static_cast<const wchar_t*>(nullptr)));
}

TEST(StringTest, MalformedUtf8ReadsAsReplacementCharacters) {
    struct Case {
        const char* bytes;
        std::wstring wide;
    };
    const Case cases[] = {
        {"\xc3", L"\ufffd"}, // cut after the lead byte
        {"a\xff"
         "b",
         L"a\ufffd"
         L"b"},                                            // a byte that never starts a character
        {"\xe2\x82x", L"\ufffdx"},                         // one replacement for the cut sequence
        {"\xc0\xaf", L"\ufffd\ufffd"},                     // overlong '/'
        {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},           // an encoded surrogate
        {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"}, // above U+10FFFF
        {"\xf0\x9f\x98", L"\ufffd"},                       // cut four-byte sequence
        {"\x80\x80"
         "ok",
         L"\ufffd\ufffdok"}, // stray continuation bytes
    };
    for (const Case& c : cases) {
        Str s = U(c.bytes);
        EXPECT_EQ(c.wide, Wide(s)) << c.bytes;
        EXPECT_EQ(static_cast<int>(c.wide.size()), s->len) << c.bytes;
        EXPECT_EQ(s->len, CString::GetLength(c.bytes));
        EXPECT_EQ(std::string(c.bytes), Utf8(s)); // the given bytes are kept as they are
    }

    // Cutting a multi-byte character by a byte count leaves one replacement.
    Str cut = Str(new CString("\xc3\xa9", 1));
    EXPECT_EQ(1, cut->len);
    EXPECT_EQ(L"\ufffd", Wide(cut));

    // Wide characters without a UTF-8 form are written as U+FFFD.
    const wchar_t odd[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000),
                           static_cast<wchar_t>(-1), 0};
    Str s = W(odd);
    EXPECT_EQ(4, s->len);
    EXPECT_EQ(std::string("a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"), Utf8(s));
    char* plain = CString::GetChars(odd);
    EXPECT_STREQ("a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", plain);
    delete[] plain;
}

TEST(StringTest, CharacterAccessOutOfRange) {
    Str s = U("a1 \xc3\xa9");
    EXPECT_EQ(L'a', s->GetWChar(0));
    EXPECT_EQ('a', s->GetChar(0));
    EXPECT_EQ(0, s->GetChar(3)); // e-acute has no single-byte form
    for (int i : {-1, 4, INT_MAX, INT_MIN}) {
        EXPECT_EQ(0, s->GetWChar(i)) << i;
        EXPECT_EQ(0, s->GetChar(i)) << i;
        EXPECT_FALSE(s->IsDigit(i)) << i;
        EXPECT_FALSE(s->IsWhiteSpace(i)) << i;
    }
    EXPECT_TRUE(s->IsDigit(1));
    EXPECT_FALSE(s->IsDigit(0));
    EXPECT_TRUE(s->IsWhiteSpace(2));
    EXPECT_FALSE(Str(W(L"\u0663"))->IsDigit(0)); // digits of other scripts are not decimal here
}

TEST(StringTest, WhiteSpaceAndTrimming) {
    EXPECT_TRUE(W(L" \t\r\n\v\f\u3000\u2003")->IsNullOrWhiteSpace());
    EXPECT_FALSE(W(L" \u00a0")->IsNullOrWhiteSpace()); // a no-break space is not white space
    EXPECT_TRUE(CString::IsNullOrWhiteSpace(U("")));

    Str s = W(L"\t a b \u3000\n");
    EXPECT_EQ(L"a b \u3000\n", Wide(Str(s->TrimLeft())));
    EXPECT_EQ(L"\t a b", Wide(Str(s->TrimRight())));
    EXPECT_EQ(L"a b", Wide(Str(s->Trim())));
    EXPECT_EQ(L"", Wide(Str(U("   ")->Trim())));
    EXPECT_EQ(L"", Wide(Str(U("")->TrimRight())));
    EXPECT_EQ(L"b-a", Wide(Str(U("--xb-ax")->Trim(L"x-"))));
    EXPECT_EQ(L"--", Wide(Str(U("--")->Trim(static_cast<const wchar_t*>(nullptr)))));
    EXPECT_EQ(L"", Wide(Str(U("xx")->Trim(L"x"))));
}

TEST(StringTest, Substrings) {
    Str s = U("\xc3\xa9"
              "bcd"); // four characters, five bytes
    struct Case {
        int start, count;
        const wchar_t* expected; // null: no string
    };
    const Case withCount[] = {
        {0, 4, L"\u00e9bcd"}, {1, 2, L"bc"},    {4, 0, L""},           {2, 3, nullptr},
        {-1, 1, nullptr},     {0, -1, nullptr}, {1, INT_MAX, nullptr}, {INT_MAX, INT_MAX, nullptr},
    };
    for (const Case& c : withCount) {
        Str part(s->Substring(c.start, c.count));
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, part) << c.start << "," << c.count;
        else
            EXPECT_EQ(std::wstring(c.expected), Wide(part)) << c.start << "," << c.count;
    }
    EXPECT_EQ(L"", Wide(Str(s->Substring(4))));
    EXPECT_EQ(L"cd", Wide(Str(s->Substring(2))));
    EXPECT_EQ(nullptr, Str(s->Substring(5)));
    EXPECT_EQ(nullptr, Str(s->Substring(-1)));
    EXPECT_EQ(nullptr, Str(s->Substring(INT_MIN)));
}

TEST(StringTest, SearchingByCharacterAndByByte) {
    Str s = U("\xc3\xa9xAx");
    EXPECT_EQ(2, s->IndexOf("x"));  // byte offset in the UTF-8 form
    EXPECT_EQ(1, s->IndexOf(L"x")); // character position
    EXPECT_EQ(1, s->IndexOf('x'));
    EXPECT_EQ(3, s->IndexOf('x', 2));
    EXPECT_EQ(-1, s->IndexOf('x', 4));
    EXPECT_EQ(-1, s->IndexOf('x', -1));
    EXPECT_EQ(-1, s->IndexOf('x', INT_MAX));
    EXPECT_EQ(-1, s->IndexOf('\xc3')); // a lone byte above ASCII is no character
    EXPECT_EQ(0, s->IndexOf(L'\u00e9'));
    EXPECT_EQ(3, s->LastIndexOf('x'));
    EXPECT_EQ(3, s->LastIndexOf(L'x'));
    EXPECT_EQ(-1, s->LastIndexOf(L'q'));
    EXPECT_EQ(-1, s->IndexOf(""));
    EXPECT_EQ(-1, s->IndexOf(static_cast<const char*>(nullptr)));
    EXPECT_EQ(-1, s->IndexOf(L""));
    EXPECT_EQ(2, s->IndexOf(Str(U("Ax"))));
    EXPECT_EQ(-1, s->IndexOf(static_cast<const CString*>(nullptr)));

    EXPECT_EQ(3, s->IndexOfIgnoreCase("ax"));
    EXPECT_EQ(1, s->IndexOfIgnoreCase(L"XA"));
    EXPECT_EQ(0, s->IndexOfIgnoreCase(""));
    EXPECT_EQ(-1, s->IndexOfIgnoreCase(L""));
    EXPECT_EQ(-1, s->IndexOfIgnoreCase("\xc3\x89")); // capital E-acute: only ASCII folds
    EXPECT_EQ(-1, s->IndexOfIgnoreCase(static_cast<const char*>(nullptr)));

    EXPECT_EQ(1, s->IndexOfAny("qx"));
    EXPECT_EQ(2, s->IndexOfAny("A", 1));
    EXPECT_EQ(-1, s->IndexOfAny("\xc3\xa9")); // bytes of e-acute are not its single-byte form
    EXPECT_EQ(0, s->IndexOfAny(L"\u00e9A"));
    EXPECT_EQ(-1, s->IndexOfAny(L"x", 9));
    EXPECT_EQ(-1, s->IndexOfAny(static_cast<const char*>(nullptr)));
    EXPECT_EQ(-1, s->IndexOfAny(L"x", -2));

    EXPECT_TRUE(s->Contains("xA"));
    EXPECT_TRUE(s->Contains(L"\u00e9x"));
    EXPECT_FALSE(s->Contains(""));
    EXPECT_FALSE(s->Contains(static_cast<const wchar_t*>(nullptr)));
    EXPECT_TRUE(s->ContainsIgnoreCase("XAX"));
    EXPECT_TRUE(s->ContainsIgnoreCase(L"aX"));
    EXPECT_FALSE(s->ContainsIgnoreCase(""));
    EXPECT_FALSE(s->ContainsIgnoreCase(L""));
}

TEST(StringTest, EqualityAndOrder) {
    Str abc = U("abc");
    const CString* absent = nullptr;
    EXPECT_TRUE(abc->Equals("abc"));
    EXPECT_FALSE(abc->Equals("abd"));
    EXPECT_TRUE(abc->Equals(L"abc"));
    EXPECT_FALSE(abc->Equals(L"ab"));
    EXPECT_TRUE(abc->Equals(Str(W(L"abc")).ObjectPointer()));
    EXPECT_FALSE(abc->Equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(CString::Equals(absent, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(CString::Equals(absent, absent));
    EXPECT_FALSE(CString::Equals(absent, L""));
    EXPECT_TRUE(abc->EqualsIgnoreCase("ABC"));
    EXPECT_FALSE(abc->EqualsIgnoreCase("ABCD"));
    EXPECT_TRUE(abc->EqualsIgnoreCase(Str(U("aBc")).ObjectPointer()));
    EXPECT_FALSE(abc->EqualsIgnoreCase(absent));
    EXPECT_TRUE(CString::EqualsIgnoreCase(absent, absent));
    EXPECT_FALSE(U("\xc3\xa9")->EqualsIgnoreCase("\xc3\x89"));

    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {{"abc", "ABD", -1}, {"ABD", "abc", 1}, {"abc", "ABC", 0},   {"ab", "abc", -1},
                          {"abc", "ab", 1},   {"", "", 0},       {"Zeta", "alpha", 1}};
    for (const Case& c : cases) {
        const int result = CString::Compare(U(c.a), U(c.b));
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(-1, CString::Compare(absent, abc));
    EXPECT_EQ(1, CString::Compare(abc, absent));
    EXPECT_EQ(0, CString::Compare(absent, absent));
    EXPECT_EQ(1, CString::Compare(U("b"), U("a")));

    Str file = U("File.MXF");
    EXPECT_TRUE(file->EndsWith(".mxf", false));
    EXPECT_FALSE(file->EndsWith(".mxf", true));
    EXPECT_TRUE(file->EndsWith(""));
    EXPECT_FALSE(file->EndsWith(nullptr));
    EXPECT_FALSE(U("MXF")->EndsWith(".MXF"));
    EXPECT_TRUE(file->StartsWith(""));
    EXPECT_TRUE(U("")->StartsWith(""));
    EXPECT_TRUE(file->StartsWith("fILE", false));
    EXPECT_FALSE(file->StartsWith("fILE", true));
    EXPECT_FALSE(file->StartsWith(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(U("Fi")->StartsWith("File"));
    EXPECT_TRUE(file->StartsWith(L"file", false));
    EXPECT_FALSE(file->StartsWith(L"File.MXF!"));
    EXPECT_FALSE(file->StartsWith(static_cast<const wchar_t*>(nullptr)));
}

TEST(StringTest, ReplaceSplitAndJoin) {
    Str aaa = U("aaa");
    Str replaced(aaa->Replace("a", "bb"));
    EXPECT_EQ("bbbbbb", Utf8(replaced));
    EXPECT_EQ(6, replaced->len);
    Str accented(U("a-a")->Replace("a", "\xc3\xa9\xc3\xa9"));
    EXPECT_EQ(5, accented->len); // characters, not bytes
    EXPECT_EQ(L"\u00e9\u00e9-\u00e9\u00e9", Wide(accented));
    EXPECT_EQ("xbax", Utf8(Str(U("xaaax")->Replace("aa", "b")))); // non-overlapping, left to right
    EXPECT_EQ("x", Utf8(Str(U("xab")->Replace("ab", static_cast<const char*>(nullptr)))));
    EXPECT_EQ("aaa", Utf8(Str(aaa->Replace("", "z"))));
    EXPECT_EQ(L"b\u00e9b", Wide(Str(W(L"a\u00e9a")->Replace(L"a", L"b"))));
    EXPECT_EQ(L"", Wide(Str(W(L"aa")->Replace(L"a", L""))));
    EXPECT_EQ(L"aaa", Wide(Str(aaa->Replace(L"", L"q"))));
    EXPECT_EQ(L"x.y.z", Wide(Str(U("x/y/z")->Replace('/', '.'))));
    EXPECT_EQ(L"x/y", Wide(Str(U("x/y")->Replace('\xc3', '.'))));
    EXPECT_EQ(L"\u00e8t\u00e8", Wide(Str(W(L"\u00e9t\u00e9")->Replace(L'\u00e9', L'\u00e8'))));
    Str ended(U("abc")->Replace(L'b', L'\0')); // the zero character ends the text
    EXPECT_EQ(1, ended->len);
    EXPECT_EQ("a", Utf8(ended));

    struct SplitCase {
        const char* text;
        std::vector<std::wstring> parts;
    };
    const SplitCase splits[] = {
        {"a,,b,", {L"a", L"", L"b", L""}}, {"", {L""}}, {"abc", {L"abc"}}, {",", {L"", L""}},
        {"\xc3\xa9,x", {L"\u00e9", L"x"}},
    };
    for (const SplitCase& c : splits) {
        RObject<CArray<CString>> parts(U(c.text)->Split(L','));
        EXPECT_EQ(c.parts, Parts(parts)) << c.text;
        EXPECT_EQ(static_cast<int>(c.parts.size()), parts->GetCapacity()) << c.text;
    }

    RObject<CArray<CString>> items(U("a,\xc3\xa9,c")->Split(L','));
    Str joined(CString::Join(L" + ", items));
    EXPECT_EQ(L"a + \u00e9 + c", Wide(joined));
    EXPECT_EQ(9, joined->len);
    EXPECT_EQ(L"", Wide(Str(CString::Join(nullptr, items))));
    EXPECT_EQ(L"", Wide(Str(CString::Join(L",", nullptr))));
    RObject<CArray<CString>> empty(new CArray<CString>(3));
    EXPECT_EQ(L"", Wide(Str(CString::Join(L",", empty))));
    RObject<CArray<CString>> holes(new CArray<CString>(3));
    holes->Add(U("x"));
    holes->Add(nullptr);
    holes->Add(U("y"));
    EXPECT_EQ(L"x,,y", Wide(Str(CString::Join(L",", holes))));
}

TEST(StringTest, AppendAndConcat) {
    Str s = U("ab");
    const CString* absent = nullptr;
    EXPECT_EQ(L"abc", Wide(Str(s->Append('c'))));
    EXPECT_EQ(L"ab\u00e9", Wide(Str(s->Append(L'\u00e9'))));
    EXPECT_EQ(L"ab\u00e9", Wide(Str(s->Append("\xc3\xa9"))));
    EXPECT_EQ(L"abz", Wide(Str(s->Append(L"z"))));
    EXPECT_EQ(L"abab", Wide(Str(s->Append(s.ObjectPointer()))));
    EXPECT_EQ(L"ab", Wide(Str(s->Append(static_cast<const char*>(nullptr)))));
    EXPECT_EQ(L"abq", Wide(Str(*s + "q")));
    EXPECT_EQ(L"abq", Wide(Str(*s + L'q')));
    EXPECT_EQ(L"ab!", Wide(Str(*s + '!')));
    EXPECT_EQ(L"abab", Wide(Str(*s + s.ObjectPointer())));
    EXPECT_EQ(L"z", Wide(Str(CString::Append(absent, "z"))));
    EXPECT_EQ(L"z", Wide(Str(CString::Append(absent, L'z'))));
    EXPECT_EQ(L"", Wide(Str(CString::Append(absent, static_cast<const wchar_t*>(nullptr)))));
    Str clone(s->Clone());
    EXPECT_NE(s, clone);
    EXPECT_EQ(L"ab", Wide(clone));

    EXPECT_EQ(nullptr, Str(CString::Concat(absent, static_cast<const char*>(nullptr))));
    EXPECT_EQ(nullptr, Str(CString::Concat(absent, static_cast<const wchar_t*>(nullptr))));
    EXPECT_EQ(nullptr, Str(CString::Concat(absent, absent)));
    EXPECT_EQ(L"b", Wide(Str(CString::Concat(absent, "b"))));
    EXPECT_EQ(L"ab", Wide(Str(CString::Concat(s, static_cast<const char*>(nullptr)))));
    EXPECT_EQ(L"abc", Wide(Str(CString::Concat(s, L"c"))));
    EXPECT_EQ(L"abab", Wide(Str(CString::Concat(s, s))));
    EXPECT_EQ(L"ab", Wide(Str(CString::Concat(absent, s))));
}

TEST(StringTest, NumbersAndFourCharacterCodes) {
    struct Case {
        const char* text;
        int base;
        int64_t value;
    };
    const Case cases[] = {
        {"0x1F", 0, 31}, {"010", 0, 8}, {"12abc", 0, 12}, {"abc", 0, 0}, {"  -42", 0, -42},
        {"ff", 16, 255}, {"101", 2, 5}, {"", 0, 0},       {"z", 36, 35}, {"12", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, U(c.text)->ToInt(c.base)) << c.text;
        EXPECT_EQ(c.value, U(c.text)->ToInt64(c.base)) << c.text;
    }
    EXPECT_EQ(31, U("0x1F")->ToInt());
    EXPECT_EQ(9000000000ll, U("9000000000")->ToInt64());
    EXPECT_EQ(-1, U("0xFFFFFFFF")->ToInt()); // read as 32 bits
    EXPECT_DOUBLE_EQ(2.5, U("2.5")->ToDouble());
    EXPECT_DOUBLE_EQ(-1000.0, U(" -1e3x")->ToDouble());
    EXPECT_DOUBLE_EQ(0.0, U("x")->ToDouble());

    EXPECT_EQ(FourCharCode("vido"), U("vido")->ToFour());
    EXPECT_EQ(FourCharCode("a b%"), U("a%20b%25")->ToFour());
    EXPECT_EQ(0u, U("")->ToFour());

    Str formatted(CString::WithFormat("%d-%s-%.1f", 7, "\xc3\xa9", 2.5));
    EXPECT_EQ("7-\xc3\xa9-2.5", Utf8(formatted));
    EXPECT_EQ(7, formatted->len);
}

TEST(StringTest, HexadecimalBytes) {
    struct Case {
        const char* text;
        int n;
        bool made;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"abc", 4, true, {0x00, 0x00, 0x0A, 0xBC}},
        {"ABCDEF", 3, true, {0xAB, 0xCD, 0xEF}},
        {"", 2, true, {0x00, 0x00}},
        {"", 0, true, {}},
        {"0g12", 2, false, {}},
        {"abc", 1, false, {}}, // more digits than fit
        {"12", -1, false, {}},
        {"\xc3\xa9", 2, false, {}},
    };
    for (const Case& c : cases) {
        RObject<CByteArray> bytes(U(c.text)->ToBytes(c.n));
        ASSERT_EQ(c.made, bytes != nullptr) << c.text << " " << c.n;
        if (!c.made) continue;
        ASSERT_EQ(c.n, bytes->length);
        const unsigned char* data = bytes->GetData();
        EXPECT_EQ(c.bytes, std::vector<unsigned char>(data, data + c.n)) << c.text;
    }

    // A huge count pads with zeros without writing them all.
    RObject<CByteArray> huge(U("1")->ToBytes(1 << 28));
    ASSERT_NE(nullptr, huge);
    EXPECT_EQ(1, huge->GetData((1 << 28) - 1));
    EXPECT_EQ(0, huge->GetData(0));

    const unsigned char raw[] = {0x0A, 0xFF};
    Str hex(CString::FromBytes(RObject<CByteArray>(new CByteArray(raw, 2))));
    EXPECT_EQ("0aff", Utf8(hex));
    EXPECT_EQ(4, hex->len);
    EXPECT_EQ("", Utf8(Str(CString::FromBytes(RObject<CByteArray>(new CByteArray(0))))));
    EXPECT_EQ("", Utf8(Str(CString::FromBytes(nullptr))));
}

TEST(StringTest, ConcurrentReadersShareOneCachedForm) {
    for (int round = 0; round < 20; ++round) {
        Str utf8Only = U("m\xc3\xa9lange");
        Str wideOnly = W(L"m\u00e9lange");
        std::vector<const wchar_t*> wides(4);
        std::vector<const char*> narrows(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                wides[t] = utf8Only->GetWChars();
                narrows[t] = wideOnly->GetChars();
            });
        }
        for (auto& thread : threads)
            thread.join();
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(wides[0], wides[t]);
            EXPECT_EQ(narrows[0], narrows[t]);
        }
        EXPECT_STREQ(L"m\u00e9lange", wides[0]);
        EXPECT_STREQ("m\xc3\xa9lange", narrows[0]);
    }
}

TEST(StringTest, DictionaryKeysCompareByText) {
    RObject<CDictionary<CString, CString>> dictionary(new CDictionary<CString, CString>());
    dictionary->SetItem(U("codec"), U("avc1"));
    dictionary->SetItem(W(L"codec"), U("hvc1")); // same text in the other form
    EXPECT_EQ(1, dictionary->GetCount());
    EXPECT_EQ("hvc1", Utf8(Str(dictionary->GetItem(U("codec")))));
    EXPECT_EQ(nullptr, Str(dictionary->GetItem(U("Codec"))));
}

// Foundation strings carry UTF-16; every text crosses both ways, and a lone
// surrogate (which has no UTF-8 form) becomes U+FFFD as in the wide form.
TEST(StringTest, FoundationStringsBothWays) {
    const struct {
        std::u16string units;
        const char* utf8;
        int len;
    } cases[] = {
        {u"", "", 0},
        {u"plain", "plain", 5},
        {u"caf\u00e9 \u65e5", "caf\xC3\xA9 \xE6\x97\xA5", 6},
        {u"\U0001F600!", "\xF0\x9F\x98\x80!", 2},
        {std::u16string(u"a") + char16_t(0xD800) + u"b",
         "a\xEF\xBF\xBD"
         "b",
         3},
        {std::u16string(u"x") + char16_t(0xDC00), "x\xEF\xBF\xBD", 2},
        {std::u16string(1, char16_t(0xDBFF)) + char16_t(0xDBFF) + u"\u00e9",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        fdStringRef in = fdStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(c.units.data()),
                                                      long(c.units.size()));
        ASSERT_NE(in, nullptr);
        Str s(new CString(in));
        fdRelease(in);
        EXPECT_EQ(Utf8(s), c.utf8);
        EXPECT_EQ(s->GetLength(), c.len);

        // And back: the text's own units, the lone surrogates replaced.
        fdStringRef out = s->ToCFString();
        ASSERT_NE(out, nullptr);
        Str again(new CString(out));
        EXPECT_EQ(Utf8(again), c.utf8);
        fdRelease(out);
    }
    EXPECT_EQ(Utf8(Str(new CString(static_cast<fdStringRef>(nullptr)))), "");

    fdStringRef made = CString::ToCFString("caf\xC3\xA9");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(fdStringGetLength(made), 4);
    EXPECT_EQ(fdStringGetCharactersPtr(made)[3], 0xE9);
    fdRelease(made);
    EXPECT_EQ(CString::ToCFString(nullptr), nullptr);
    EXPECT_EQ(CString::ToCFString("bad \xFF byte"), nullptr) << "plain bytes that are not UTF-8";

    // A string holding such bytes still gives a foundation string, read as its characters are.
    fdStringRef fromBad = U("a\xFF"
                            "b")
                              ->ToCFString();
    ASSERT_NE(fromBad, nullptr);
    const std::u16string expected = u"a\uFFFDb";
    ASSERT_EQ(fdStringGetLength(fromBad), 3);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(fdStringGetCharactersPtr(fromBad)), 3),
              expected);
    fdRelease(fromBad);
}

} // namespace
