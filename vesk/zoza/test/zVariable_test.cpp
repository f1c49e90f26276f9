#include "zVariable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef zVariable V;
constexpr unsigned kID = 0x74657374; // 'test'

// The process-wide cache lock exists for every test, as after the core module's start.
class zVariableTest : public testing::Test {
protected:
    void SetUp() override { zVariable::Startup(); }
    void TearDown() override { zVariable::Shutdown(); }
};

V Text(const char* t) {
    V v;
    v.SetCString(kID, t);
    return v;
}
template <class T> V Make(bool (V::*set)(unsigned, T), T value) {
    V v;
    (v.*set)(kID, value);
    return v;
}
V Bool(bool b) {
    return Make(&V::SetBool, b);
}
V Int8(char x) {
    return Make(&V::SetInt8, x);
}
V UInt8(unsigned char x) {
    return Make(&V::SetUInt8, x);
}
V Int16(short x) {
    return Make(&V::SetInt16, x);
}
V UInt16(unsigned short x) {
    return Make(&V::SetUInt16, x);
}
V Int32(int x) {
    return Make(&V::SetInt32, x);
}
V UInt32(unsigned x) {
    return Make(&V::SetUInt32, x);
}
V Int64(long long x) {
    return Make(&V::SetInt64, x);
}
V UInt64(unsigned long long x) {
    return Make(&V::SetUInt64, x);
}
V Float(float x) {
    return Make(&V::SetFloat, x);
}
V Double(double x) {
    return Make(&V::SetDouble, x);
}
V Rect(int l, int t, int r, int b) {
    return Make<const zRect&>(&V::SetRect, zRect(l, t, r, b));
}
V Point(int x, int y) {
    return Make<const zPoint&>(&V::SetPoint, zPoint(x, y));
}
V Color(int r, int g, int b, int a) {
    return Make<const zColor&>(
        &V::SetColor, zColor((unsigned char)r, (unsigned char)g, (unsigned char)b, (unsigned char)a));
}
V FPoint(float x, float y) {
    return Make<const zFloatPoint&>(&V::SetFloatPoint, zFloatPoint(x, y));
}

std::string Form(const V& v) {
    char buffer[64];
    const char* t = v.AsCString(nullptr, &buffer);
    return t ? t : "<none>";
}

bool InsideObject(const V& v, const char* p) {
    const char* begin = reinterpret_cast<const char*>(&v);
    return p >= begin && p < begin + sizeof v;
}

TEST_F(zVariableTest, NewVariablesAreUntyped) {
    V a, b(kID);
    EXPECT_EQ(a.Type(), V::kUntyped);
    EXPECT_EQ(a.ID(), 0u);
    EXPECT_EQ(b.ID(), kID);
    EXPECT_EQ(b.AsCString("dflt", nullptr), std::string("dflt"));
    EXPECT_EQ(a.AsInt32(-7), -7);
    EXPECT_EQ(a.Compare(b), 0);
}

TEST_F(zVariableTest, SettersReportChangesOfTypeIdAndValue) {
    struct Case {
        const char* name;
        std::function<bool(V&, unsigned, int)> set; // (variable, id, value selector)
    } cases[] = {
        {"bool", [](V& v, unsigned id, int k) { return v.SetBool(id, k != 0); }},
        {"int8", [](V& v, unsigned id, int k) { return v.SetInt8(id, char(k)); }},
        {"uint8", [](V& v, unsigned id, int k) { return v.SetUInt8(id, (unsigned char)k); }},
        {"int16", [](V& v, unsigned id, int k) { return v.SetInt16(id, short(k)); }},
        {"uint16", [](V& v, unsigned id, int k) { return v.SetUInt16(id, (unsigned short)k); }},
        {"int32", [](V& v, unsigned id, int k) { return v.SetInt32(id, k); }},
        {"uint32", [](V& v, unsigned id, int k) { return v.SetUInt32(id, unsigned(k)); }},
        {"int64", [](V& v, unsigned id, int k) { return v.SetInt64(id, k * 0x100000000LL); }},
        {"uint64", [](V& v, unsigned id, int k) { return v.SetUInt64(id, k * 0x100000000ULL); }},
        {"float", [](V& v, unsigned id, int k) { return v.SetFloat(id, k * 0.5f); }},
        {"double", [](V& v, unsigned id, int k) { return v.SetDouble(id, k * 0.25); }},
        {"text", [](V& v, unsigned id, int k) { return v.SetCString(id, k ? "some longer text" : "short"); }},
        {"rect", [](V& v, unsigned id, int k) { return v.SetRect(id, zRect(0, 0, 0, k)); }},
        {"point", [](V& v, unsigned id, int k) { return v.SetPoint(id, zPoint(0, k)); }},
        {"color", [](V& v, unsigned id, int k) { return v.SetColor(id, zColor(0, 0, 0, (unsigned char)k)); }},
        {"fpoint", [](V& v, unsigned id, int k) { return v.SetFloatPoint(id, zFloatPoint(0, float(k))); }},
    };
    for (const Case& c : cases) {
        V v;
        v.SetRegistered(true);
        EXPECT_TRUE(c.set(v, kID, 1)) << c.name << ": from untyped";
        EXPECT_FALSE(c.set(v, kID, 1)) << c.name << ": same value";
        EXPECT_TRUE(c.set(v, kID + 1, 1)) << c.name << ": other id";
        EXPECT_TRUE(c.set(v, kID + 1, 0)) << c.name << ": other value";
        EXPECT_TRUE(v.IsRegistered()) << c.name << ": the mark survives setters";
        EXPECT_EQ(v.ID(), kID + 1);
    }
    // A type change alone counts: int32 1 and uint32 1.
    V v = Int32(1);
    EXPECT_TRUE(v.SetUInt32(kID, 1));
}

TEST_F(zVariableTest, NaNAlwaysCountsAsAChange) {
    V v;
    v.SetFloat(kID, NAN);
    EXPECT_TRUE(v.SetFloat(kID, NAN));
    v.SetDouble(kID, NAN);
    EXPECT_TRUE(v.SetDouble(kID, NAN));
}

TEST_F(zVariableTest, SetCStringComparesWholeText) {
    V v;
    EXPECT_TRUE(v.SetCString(kID, "hello"));
    EXPECT_FALSE(v.SetCString(kID, "hello"));
    EXPECT_FALSE(v.SetCString(kID, v.AsCString(nullptr, nullptr))); // its own storage
    EXPECT_TRUE(v.SetCString(kID + 1, "hello"));
    EXPECT_EQ(v.ID(), kID + 1);
    EXPECT_TRUE(v.SetCString(kID + 1, "hell"));
    EXPECT_TRUE(v.SetCString(kID + 1, nullptr));
    EXPECT_EQ(v.Type(), V::kText);
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "");
    EXPECT_FALSE(v.SetCString(kID + 1, ""));
}

TEST_F(zVariableTest, SetTextTakesTheFirstNBytesAndNeverReadsPastTheEnd) {
    V v = Text("abc");
    EXPECT_FALSE(v.SetText(kID, "abcdef", 3));
    EXPECT_TRUE(v.SetText(kID, "abcdef", 4));
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "abcd");
    // A length beyond the text stops at its terminator.
    const char shortText[] = "xy";
    EXPECT_TRUE(v.SetText(kID, shortText, 1000));
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "xy");
    EXPECT_TRUE(v.SetText(kID, nullptr, 5));
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "");
}

TEST_F(zVariableTest, ShortTextLivesInsideLongerTextOnTheHeap) {
    V v = Text("0123456789");
    EXPECT_TRUE(InsideObject(v, v.AsCString(nullptr, nullptr)));
    v.SetCString(kID, "0123456789A");
    const char* heap = v.AsCString(nullptr, nullptr);
    EXPECT_FALSE(InsideObject(v, heap));
    EXPECT_STREQ(heap, "0123456789A");

    // A shorter long text reuses the buffer; a longer one replaces it.
    v.SetCString(kID, "a text of some thirty characters");
    heap = v.AsCString(nullptr, nullptr);
    v.SetCString(kID, "a text of twenty ch");
    EXPECT_EQ(v.AsCString(nullptr, nullptr), heap);
    EXPECT_STREQ(heap, "a text of twenty ch");
    v.SetCString(kID, "short");
    EXPECT_TRUE(InsideObject(v, v.AsCString(nullptr, nullptr)));
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "short");
}

TEST_F(zVariableTest, TextTakenFromItsOwnStorage) {
    V v = Text("the quick brown fox jumps");
    // A tail of its own heap text, shorter (reuse path) and short (inline path).
    EXPECT_TRUE(v.SetCString(kID, v.AsCString(nullptr, nullptr) + 4));
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "quick brown fox jumps");
    EXPECT_TRUE(v.SetCString(kID, v.AsCString(nullptr, nullptr) + 12));
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "fox jumps");
    EXPECT_TRUE(v.SetText(kID, v.AsCString(nullptr, nullptr) + 4, 3));
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "jum");

    // The cached text form of a number made into text.
    V d = Double(1234567.0);
    const char* form = d.AsCString(nullptr, nullptr);
    EXPECT_STREQ(form, "1.23457e+06");
    EXPECT_TRUE(d.SetCString(kID, form));
    EXPECT_EQ(d.Type(), V::kText);
    EXPECT_STREQ(d.AsCString(nullptr, nullptr), "1.23457e+06");
}

// assign_text, as readers fill variables: whatever the variable held (nothing,
// a number with its text form cached, short or long text, a registered one),
// it then holds exactly the bytes given, as text, keeping its registered mark;
// also when the bytes are its own.
TEST_F(zVariableTest, AssignedTextReplacesWhateverWasHeld) {
    const std::string texts[] = {"", "a", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghij", "abcdefghijk",
                                 std::string(40, 'x')};
    const std::function<void(V&)> before[] = {
        [](V&) {},
        [](V& v) {
            v.SetDouble(kID, 1234567.0);
            v.AsCString(nullptr, nullptr);
        },
        [](V& v) { v.SetCString(kID, "short"); },
        [](V& v) { v.SetCString(kID, "a text that lives on the heap"); },
        [](V& v) {
            v.SetRegistered(true);
            v.SetCString(kID, "registered and long enough");
        },
    };
    for (size_t b = 0; b < std::size(before); ++b) {
        for (const std::string& t : texts) {
            V v;
            before[b](v);
            const bool registered = v.IsRegistered();
            v.assign_text(kID + 1, t.data(), unsigned(t.size()));
            EXPECT_EQ(v.Type(), V::kText) << b << ' ' << t;
            EXPECT_EQ(v.ID(), kID + 1u);
            EXPECT_EQ(v.IsRegistered(), registered);
            EXPECT_EQ(std::string(v.AsCString(nullptr, nullptr)), t) << b;
            // Its own bytes, a tail of them.
            if (t.size() > 1) {
                const char* own = v.AsCString(nullptr, nullptr);
                v.assign_text(kID, own + 1, unsigned(t.size() - 1));
                EXPECT_EQ(std::string(v.AsCString(nullptr, nullptr)), t.substr(1)) << b;
            }
        }
    }
}

TEST_F(zVariableTest, SetStringPtrReplacesStorageOnly) {
    V v = Text("abc");
    v.SetStringPtr("a long replacement text", V::kToTerminator);
    EXPECT_EQ(v.Type(), V::kText);
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "a long replacement text");
    v.SetStringPtr("xyz", 2);
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "xy");
}

TEST_F(zVariableTest, Set4CCCC) {
    V v;
    EXPECT_TRUE(v.Set4CCCC(kID, 0x7669646F)); // 'vido'
    EXPECT_EQ(v.Type(), V::kText);
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "vido");
    EXPECT_EQ(v.As4CCCC(0), 0x7669646Fu);
    EXPECT_TRUE(v.Set4CCCC(kID, 0x76690A6F)); // a line feed is not printable
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "");
    EXPECT_EQ(v.As4CCCC(99), 0u); // empty text is a text form: code 0
}

TEST_F(zVariableTest, As4CCCCPacksTheTextForm) {
    EXPECT_EQ(Text("ab").As4CCCC(1), 0x61620000u);
    EXPECT_EQ(Text("abcdef").As4CCCC(1), 0x61626364u);
    EXPECT_EQ(Int32(1234).As4CCCC(1), 0x31323334u); // "1234"
    EXPECT_EQ(V().As4CCCC(77), 77u);
}

TEST_F(zVariableTest, TextForms) {
    struct Case {
        V v;
        const char* text;
    } cases[] = {
        {Bool(true), "1"},
        {Bool(false), "0"},
        {Int8(-128), "-128"},
        {UInt8(255), "255"},
        {Int16(-32768), "-32768"},
        {UInt16(65535), "65535"},
        {Int32(INT_MIN), "-2147483648"},
        {UInt32(4294967295u), "4294967295"},
        {Int64(LLONG_MIN), "-9223372036854775808"},
        {UInt64(ULLONG_MAX), "18446744073709551615"},
        {Float(0.1f), "0.1"},
        {Float(-2.5f), "-2.5"},
        {Double(1e6), "1e+06"},
        {Double(1234567.0), "1.23457e+06"},
        {Double(0.0001), "0.0001"},
        {Double(0.00001), "1e-05"},
        {Double(NAN), "nan"},
        {Double(-INFINITY), "-inf"},
        {Text("as is, 1.5"), "as is, 1.5"},
        {Rect(-1, 2, 300, 4000), "-1,2,300,4000"},
        {Point(3, -4), "3,-4"},
        {Color(255, 128, 0, 255), "255,128,0"},
        {Color(255, 128, 0, 7), "255,128,0,7"},
        {FPoint(1.5f, -0.25f), "1.5,-0.25"},
        {FPoint(1e10f, 3), "1e+10,3"},
        {Rect(INT_MIN, INT_MIN, INT_MIN, INT_MIN), "-2147483648,-2147483648,-2147483648,-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Form(c.v), c.text);
        // The same text comes from the variable's own cache.
        EXPECT_STREQ(c.v.AsCString(nullptr, nullptr), c.text);
    }
}

TEST_F(zVariableTest, RealFormsMatchPrintfG) {
    // Number text is read by other programs: it must be exactly "%g" of the C locale.
    const double values[] = {0.0,     -0.0,      1.0,        123456.0,   1234567.0, 999999.5,  0.000123456,
                             1e-300,  5e-324,    1.7976e308, 3.14159265, -2.71828,  100000.0,  1e15,
                             123.456, 0.1 + 0.2, 65536.0,    1.0 / 3.0,  2e-5,      9.9999949, 9.9999951};
    for (double d : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", d);
        EXPECT_EQ(Form(Double(d)), expected);
        std::snprintf(expected, sizeof expected, "%g", double(float(d)));
        if (std::isfinite(float(d))) {
            EXPECT_EQ(Form(Float(float(d))), expected);
        }
    }
}

TEST_F(zVariableTest, TextFormsReadBackToTheSameValue) {
    const V values[] = {Bool(true),
                        Int8(-5),
                        UInt8(200),
                        Int16(-30000),
                        UInt16(60000),
                        Int32(-123456789),
                        UInt32(4000000000u),
                        Int64(-1234567890123LL),
                        UInt64(ULLONG_MAX),
                        Float(0.5f),
                        Double(-1.25e-7),
                        Rect(1, -2, 3, -4),
                        Point(INT_MAX, INT_MIN),
                        Color(1, 2, 3, 255),
                        Color(1, 2, 3, 4),
                        FPoint(0.125f, -8)};
    for (const V& v : values) {
        V text = Text(v.AsCString(nullptr, nullptr));
        V back;
        back.full_copy(v.Type(), text);
        EXPECT_EQ(back.Type(), v.Type()) << Form(v);
        EXPECT_EQ(back.Compare(v), 0) << Form(v) << " came back as " << Form(back);
    }
}

TEST_F(zVariableTest, CachedTextFollowsTheValue) {
    V v = Double(1234567.0);
    const char* first = v.AsCString(nullptr, nullptr);
    EXPECT_STREQ(first, "1.23457e+06");
    EXPECT_EQ(v.AsCString(nullptr, nullptr), first); // cached, not formatted again
    v.SetDouble(kID, 7654321.0);
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "7.65432e+06");

    // Assignment of another number drops the old cached form.
    V w = Double(1111111.0);
    EXPECT_STREQ(w.AsCString(nullptr, nullptr), "1.11111e+06");
    w = Double(2222222.0);
    EXPECT_STREQ(w.AsCString(nullptr, nullptr), "2.22222e+06");
    w = Int32(5);
    EXPECT_STREQ(w.AsCString(nullptr, nullptr), "5");

    // A caller's buffer leaves the variable's own storage alone.
    char buffer[64];
    V i = Int32(42);
    EXPECT_EQ(i.AsCString(nullptr, &buffer), buffer);
    EXPECT_STREQ(buffer, "42");
}

TEST_F(zVariableTest, CachedTextWithoutTheModuleLock) {
    zVariable::Shutdown();
    V v = UInt64(ULLONG_MAX);
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "18446744073709551615");
    zVariable::Startup();
}

TEST_F(zVariableTest, ThreadsAskingForTheSameTextGetTheSameStorage) {
    const V shortForm = Int32(12345);
    const V longForm = Rect(1000, 2000, 3000, 4000);
    constexpr int kThreads = 8;
    std::vector<const char*> shortSeen(kThreads), longSeen(kThreads);
    std::vector<std::string> shortText(kThreads), longText(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) {
                shortSeen[i] = shortForm.AsCString(nullptr, nullptr);
                longSeen[i] = longForm.AsCString(nullptr, nullptr);
            }
            shortText[i] = shortSeen[i];
            longText[i] = longSeen[i];
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(shortSeen[i], shortSeen[0]);
        EXPECT_EQ(longSeen[i], longSeen[0]);
        EXPECT_EQ(shortText[i], "12345");
        EXPECT_EQ(longText[i], "1000,2000,3000,4000");
    }
}

// Conversions of the getters, source type down, asked type across.
TEST_F(zVariableTest, IntegerGetters) {
    struct Case {
        V v;
        long long i8, u8, i16, u16, i32, u32, i64;
        unsigned long long u64;
    } cases[] = {
        {Bool(true), 1, 1, 1, 1, 1, 1, 1, 1},
        {Int8(-1), -1, 255, -1, 65535, -1, 4294967295, -1, ULLONG_MAX},
        {UInt8(200), -56, 200, 200, 200, 200, 200, 200, 200},
        {Int16(-300), -44, 212, -300, 65236, -300, 4294966996, -300, 18446744073709551316ULL},
        {UInt16(65535), -1, 255, -1, 65535, 65535, 65535, 65535, 65535},
        {Int32(-2), -2, 254, -2, 65534, -2, 4294967294, -2, 18446744073709551614ULL},
        {UInt32(4294967295u), -1, 255, -1, 65535, -1, 4294967295, 4294967295, 4294967295},
        {Int64(0x123456789LL), -119, 137, 0x6789, 0x6789, 0x23456789, 0x23456789, 0x123456789, 0x123456789},
        {UInt64(ULLONG_MAX), -1, 255, -1, 65535, -1, 4294967295, -1, ULLONG_MAX},
        {Float(2.9f), 2, 2, 2, 2, 2, 2, 2, 2},
        {Double(-2.9), -2, 254, -2, 65534, -2, 4294967294, -2, 18446744073709551614ULL},
        {Double(300.5), 44, 44, 300, 300, 300, 300, 300, 300},
        {Text("12abc"), 12, 12, 12, 12, 12, 12, 12, 12},
        {Text("  -7"), -7, 249, -7, 65529, -7, 4294967289, -7, 18446744073709551609ULL},
        {Text("+300"), 44, 44, 300, 300, 300, 300, 300, 300},
        // Text is read at 16 bits by the small getters, then cut.
        {Text("100000"), 9, 9, 9, 9, 100000, 100000, 100000, 100000},
        {Color(0x11, 0x22, 0x33, 0x44), 9, 9, 9, 9, 0x11223344, 0x11223344, 0x11223344, 0x11223344},
        {Color(0xFF, 0, 0, 0xFF), 9, 9, 9, 9, (int)0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF},
        {Rect(1, 2, 3, 4), 9, 9, 9, 9, 9, 9, 9, 9},
        {Point(1, 2), 9, 9, 9, 9, 9, 9, 9, 9},
        {FPoint(1, 2), 9, 9, 9, 9, 9, 9, 9, 9},
        {V(kID), 9, 9, 9, 9, 9, 9, 9, 9},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.v.Type()) + " " + Form(c.v);
        EXPECT_EQ(c.v.AsInt8(9), static_cast<char>(c.i8)) << what;
        EXPECT_EQ(c.v.AsUInt8(9), static_cast<unsigned char>(c.u8)) << what;
        EXPECT_EQ(c.v.AsInt16(9), static_cast<short>(c.i16)) << what;
        EXPECT_EQ(c.v.AsUInt16(9), static_cast<unsigned short>(c.u16)) << what;
        EXPECT_EQ(c.v.AsInt32(9), static_cast<int>(c.i32)) << what;
        EXPECT_EQ(c.v.AsUInt32(9), static_cast<unsigned>(c.u32)) << what;
        EXPECT_EQ(c.v.AsInt64(9), c.i64) << what;
        EXPECT_EQ(c.v.AsUInt64(9), c.u64) << what;
    }
}

TEST_F(zVariableTest, RealAndBoolGetters) {
    struct Case {
        V v;
        float f;
        double d;
        bool b;
    } cases[] = {
        {Bool(true), 1, 1, true},
        {Int8(-3), -3, -3, true},
        {UInt16(0), 0, 0, false},
        {Int32(-2147483647), -2147483647.0f, -2147483647.0, true},
        {UInt32(4294967295u), 4294967295.0f, 4294967295.0, true},
        {Int64(-5), -5, -5, true},
        // The upper half of the unsigned range stays positive.
        {UInt64(ULLONG_MAX), 18446744073709551615.0f, 18446744073709551615.0, true},
        {Float(0.1f), 0.1f, double(0.1f), true},
        {Double(0.1), 0.1f, 0.1, true},
        {Double(0.0), 0, 0, false},
        {Text("2.5e3xyz"), 2500, 2500, true},
        {Text(" -0.5"), -0.5f, -0.5, false}, // "%hd" reads -0 for the bool
        {Color(0, 0, 1, 0), 99, 256, false},
        {Rect(1, 1, 1, 1), 99, 99, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.v.Type()) + " " + Form(c.v);
        EXPECT_EQ(c.v.AsFloat(99), c.f) << what;
        EXPECT_EQ(c.v.AsDouble(99), c.d) << what;
        EXPECT_EQ(c.v.AsBool(false), c.b) << what;
    }
}

TEST_F(zVariableTest, BoolFromText) {
    struct Case {
        const char* text;
        bool def, expected;
    } cases[] = {
        {"yes", false, true}, {"No", true, false},   {"true", false, true}, {"False", true, false},
        {"2", false, true},   {"0", true, false},    {"", true, true},      {"", false, false},
        {"abc", true, true},  {"abc", false, false}, {"-1", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.text).AsBool(c.def), c.expected) << '"' << c.text << '"';
}

TEST_F(zVariableTest, GarbageAndOutOfRangeTextGiveTheDefault) {
    const char* garbage[] = {"", "abc", "-", "+", " ", "--5", "+-5", "x12", ",5", "\t\n", ".", "e5"};
    for (const char* g : garbage) {
        const V v = Text(g);
        EXPECT_EQ(v.AsInt8(9), 9) << g;
        EXPECT_EQ(v.AsUInt16(9), 9) << g;
        EXPECT_EQ(v.AsInt32(-9), -9) << g;
        EXPECT_EQ(v.AsUInt32(9), 9u) << g;
        EXPECT_EQ(v.AsInt64(-9), -9) << g;
        EXPECT_EQ(v.AsUInt64(9), 9u) << g;
        EXPECT_EQ(v.AsFloat(9.5f), 9.5f) << g;
        EXPECT_EQ(v.AsDouble(9.5), 9.5) << g;
        EXPECT_EQ(v.AsRect(zRect(9, 9, 9, 9)), zRect(9, 9, 9, 9)) << g;
        EXPECT_EQ(v.AsPoint(zPoint(9, 9)), zPoint(9, 9)) << g;
        EXPECT_EQ(v.AsColor(zColor(9, 9, 9, 9)), zColor(9, 9, 9, 9)) << g;
    }
    // Numbers that do not fit the width being read never wrap into other values.
    EXPECT_EQ(Text("2147483648").AsInt32(-9), -9);
    EXPECT_EQ(Text("-2147483649").AsInt32(-9), -9);
    EXPECT_EQ(Text("-2147483648").AsInt32(-9), INT_MIN);
    EXPECT_EQ(Text("4294967296").AsUInt32(9), 9u);
    EXPECT_EQ(Text("99999999999999999999").AsInt64(-9), -9);
    EXPECT_EQ(Text("18446744073709551616").AsUInt64(9), 9u);
    EXPECT_EQ(Text("18446744073709551615").AsUInt64(9), ULLONG_MAX);
    EXPECT_EQ(Text("9223372036854775808").AsInt64(-9), -9);
    EXPECT_EQ(Text("70000").AsInt16(9), 9);
    EXPECT_EQ(Text("70000").AsUInt16(9), 9);
    EXPECT_EQ(Text("65535").AsUInt16(9), 65535);
    EXPECT_EQ(Text("99999999999,1").AsPoint(zPoint(9, 9)), zPoint(9, 9));
    // As in C, unsigned reads take "-n" modulo their range.
    EXPECT_EQ(Text("-1").AsUInt32(9), 4294967295u);
    EXPECT_EQ(Text("-1").AsUInt16(9), 65535);
    // Reals that do not fit an integer, or are not numbers, give the default too.
    EXPECT_EQ(Double(1e20).AsInt32(-9), -9);
    EXPECT_EQ(Double(-3e9).AsUInt32(9), 9u);
    EXPECT_EQ(Double(NAN).AsInt64(-9), -9);
    EXPECT_EQ(Float(INFINITY).AsInt8(9), 9);
    EXPECT_EQ(Double(1e300).AsColor(zColor(9, 9, 9, 9)), zColor(9, 9, 9, 9));
    EXPECT_EQ(FPoint(NAN, 1).AsPoint(zPoint(9, 9)), zPoint(9, 9));
    EXPECT_EQ(Double(2147483647.9).AsInt32(-9), INT_MAX);
}

TEST_F(zVariableTest, GeometryGetters) {
    EXPECT_EQ(Rect(1, 2, 3, 4).AsRect(zRect()), zRect(1, 2, 3, 4));
    EXPECT_EQ(Color(1, 2, 3, 4).AsRect(zRect()), zRect(1, 2, 3, 4));
    EXPECT_EQ(Text(" 1, 2,3,-4 tail").AsRect(zRect()), zRect(1, 2, 3, -4));
    EXPECT_EQ(Text("1 ,2,3,4").AsRect(zRect(9, 9, 9, 9)), zRect(9, 9, 9, 9)); // "," must follow at once
    EXPECT_EQ(Text("1,2,3").AsRect(zRect(9, 9, 9, 9)), zRect(9, 9, 9, 9));
    EXPECT_EQ(Point(1, 2).AsRect(zRect(9, 9, 9, 9)), zRect(9, 9, 9, 9));

    EXPECT_EQ(Point(5, -6).AsPoint(zPoint()), zPoint(5, -6));
    EXPECT_EQ(FPoint(2.9f, -2.9f).AsPoint(zPoint()), zPoint(2, -2));
    EXPECT_EQ(Text("7,8").AsPoint(zPoint()), zPoint(7, 8));
    EXPECT_EQ(Text("7").AsPoint(zPoint(9, 9)), zPoint(9, 9));
    EXPECT_EQ(Rect(1, 2, 3, 4).AsPoint(zPoint(9, 9)), zPoint(9, 9));

    EXPECT_EQ(FPoint(0.5f, 2).AsFloatPoint(zFloatPoint()), zFloatPoint(0.5f, 2));
    EXPECT_EQ(Point(3, 4).AsFloatPoint(zFloatPoint()), zFloatPoint(3, 4));
    EXPECT_EQ(Text("1.5,-2e2").AsFloatPoint(zFloatPoint()), zFloatPoint(1.5f, -200));
    EXPECT_EQ(Text("1.5;2").AsFloatPoint(zFloatPoint(9, 9)), zFloatPoint(9, 9));
    EXPECT_EQ(Int32(1).AsFloatPoint(zFloatPoint(9, 9)), zFloatPoint(9, 9));
}

TEST_F(zVariableTest, ColorGetter) {
    const zColor def(9, 9, 9, 9);
    struct Case {
        V v;
        zColor expected;
    } cases[] = {
        {Color(1, 2, 3, 4), zColor(1, 2, 3, 4)},
        {Text("255,128,0"), zColor(255, 128, 0, 255)}, // opaque orange
        {Text("255,128,0,64"), zColor(255, 128, 0, 64)},
        {Text("256,-1,511"), zColor(0, 255, 255, 255)}, // each number cut to its low byte
        {Text("1,2"), def},
        {Text("#FF0000"), def}, // no "#" form here
        {Int32(0x11223344), zColor(0x11, 0x22, 0x33, 0x44)},
        {UInt32(0xFF0000FFu), zColor(255, 0, 0, 255)},
        {Int64(0x7711223344LL), zColor(0x11, 0x22, 0x33, 0x44)},
        {Double(287454020.7), zColor(0x11, 0x22, 0x33, 0x44)},
        {Rect(0x101, 2, 3, 4), zColor(1, 2, 3, 4)},
        {Float(1.0f), def},
        {Int16(5), def},
        {Bool(true), def},
        {Point(1, 2), def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.AsColor(def), c.expected) << c.v.Type() << " " << Form(c.v);
}

TEST_F(zVariableTest, SetAutoInfersTheType) {
    struct Case {
        const char* text;
        V::zVariableType type;
        const char* form;
    } cases[] = {
        {"12", V::kInt32, "12"},
        {"007", V::kInt32, "7"},
        {"-5", V::kInt32, "-5"},
        {"12345678", V::kInt32, "12345678"},
        {"123456789", V::kInt64, "123456789"},
        {"12345678901", V::kInt64, "12345678901"},
        {"-1.5", V::kFloat, "-1.5"},
        {".5", V::kFloat, "0.5"},
        {"3,4", V::kPoint, "3,4"},
        {"3,-4", V::kPoint, "3,-4"},
        {"1.5,2", V::kFloatPoint, "1.5,2"},
        {"1.5,2.5", V::kFloatPoint, "1.5,2.5"},
        {"255,0,0", V::kColor, "255,0,0"},
        {"0,0,9,9", V::kRect, "0,0,9,9"},
        {"#FF0000", V::kColor, "255,0,0"},
        {"#ff000080", V::kColor, "255,0,0,128"},
        {"#123456", V::kColor, "18,52,86"},
        // Stays text.
        {"", V::kText, ""},
        {"abc", V::kText, "abc"},
        {"1-2", V::kText, "1-2"},
        {"#12", V::kText, "#12"},
        {"#123", V::kText, "#123"},
        {"#12zz34", V::kText, "#12zz34"},
        {"#0x1234", V::kText, "#0x1234"},
        {"-", V::kText, "-"},
        {".", V::kText, "."},
        {"1.2.3", V::kText, "1.2.3"},
        {"3,", V::kText, "3,"},
        {",3", V::kText, ",3"},
        {"1,2,3,4,5", V::kText, "1,2,3,4,5"},
        {"1.5,2,3", V::kText, "1.5,2,3"},
        {"1e5", V::kText, "1e5"},
        {" 12", V::kText, " 12"},
        {"99999999999999999999", V::kText, "99999999999999999999"}, // does not fit 64 bits
        {"300,0,0", V::kText, "300,0,0"},                           // not bytes: not a colour
        {"99999999999,1", V::kText, "99999999999,1"},
    };
    for (const Case& c : cases) {
        V v;
        EXPECT_TRUE(v.SetAuto(kID, c.text)) << c.text;
        EXPECT_EQ(v.Type(), c.type) << '"' << c.text << '"';
        EXPECT_EQ(Form(v), c.form) << '"' << c.text << '"';
        EXPECT_EQ(v.ID(), kID);
    }
    // The result is that of the setter used.
    V v;
    v.SetAuto(kID, "12");
    EXPECT_FALSE(v.SetAuto(kID, "012"));
    EXPECT_TRUE(v.SetAuto(kID, "13"));
    // A colour with alpha below 255 reads back as a rect.
    V c = Color(1, 2, 3, 4);
    v.SetAuto(kID, c.AsCString(nullptr, nullptr));
    EXPECT_EQ(v.Type(), V::kRect);
}

TEST_F(zVariableTest, CopyAndAssignment) {
    V source = Text("a text longer than ten");
    source.SetRegistered(true);
    V copy(source);
    EXPECT_FALSE(copy.IsRegistered());
    EXPECT_EQ(copy.ID(), kID);
    EXPECT_STREQ(copy.AsCString(nullptr, nullptr), "a text longer than ten");
    EXPECT_NE(copy.AsCString(nullptr, nullptr), source.AsCString(nullptr, nullptr));

    V dest(7);
    dest.SetRegistered(true);
    dest = Int32(5);
    EXPECT_TRUE(dest.IsRegistered());
    EXPECT_EQ(dest.Type(), V::kInt32);
    EXPECT_EQ(dest.ID(), kID);
    dest = source;
    EXPECT_TRUE(dest.IsRegistered());
    EXPECT_STREQ(dest.AsCString(nullptr, nullptr), "a text longer than ten");
    dest = Point(1, 2); // text destination: converted copy
    EXPECT_EQ(dest.Type(), V::kPoint);
    EXPECT_EQ(dest.AsPoint(zPoint()), zPoint(1, 2));
    dest = dest;
    EXPECT_EQ(dest.AsPoint(zPoint()), zPoint(1, 2));
}

TEST_F(zVariableTest, FullCopyAndConvert) {
    V v;
    v.full_copy(V::kText, V(kID));
    EXPECT_EQ(v.Type(), V::kText);
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "");

    v.full_copy(V::kInt32, Text("42"));
    EXPECT_EQ(v.Type(), V::kInt32);
    EXPECT_EQ(v.AsInt32(0), 42);
    EXPECT_EQ(v.ID(), kID);

    v.full_copy(V::kColor, Text("junk")); // conversion default: opaque black
    EXPECT_EQ(v.AsColor(zColor(1, 1, 1, 1)), zColor());

    v.full_copy(V::kText, v); // from itself
    EXPECT_STREQ(v.AsCString(nullptr, nullptr), "0,0,0");

    V w = Double(2.75);
    w.Convert(V::kInt16);
    EXPECT_EQ(w.Type(), V::kInt16);
    EXPECT_EQ(w.AsInt16(0), 2);
    w.Convert(V::kText);
    EXPECT_STREQ(w.AsCString(nullptr, nullptr), "2");
    w.SetRegistered(true);
    w.Convert(V::kUntyped); // converting to untyped clears the id too
    EXPECT_EQ(w.Type(), V::kUntyped);
    EXPECT_EQ(w.ID(), 0u);
    EXPECT_TRUE(w.IsRegistered());
}

TEST_F(zVariableTest, UnknownTypeCodesClearTheVariable) {
    for (int code : {17, 99, 127, -1, 1000}) {
        V v = Text("some text that lives on the heap");
        v.SetRegistered(true);
        v.full_copy(V::zVariableType(code), Int32(5));
        EXPECT_EQ(v.Type(), V::kUntyped) << code;
        EXPECT_EQ(v.ID(), 0u) << code;
        EXPECT_TRUE(v.IsRegistered()) << code;
        EXPECT_EQ(v.AsCString(nullptr, nullptr), nullptr) << code;

        V w = Int32(3);
        w.Convert(V::zVariableType(code));
        EXPECT_EQ(w.Type(), V::kUntyped) << code;
        EXPECT_EQ(w.ID(), 0u) << code;
    }
}

TEST_F(zVariableTest, ClearKeepsIdAndMark) {
    V v = Text("a long text on the heap, to be freed");
    v.SetRegistered(true);
    v.Clear();
    EXPECT_EQ(v.Type(), V::kUntyped);
    EXPECT_EQ(v.ID(), kID);
    EXPECT_TRUE(v.IsRegistered());
}

int Sign(int x) {
    return (x > 0) - (x < 0);
}

TEST_F(zVariableTest, Compare) {
    struct Case {
        V a, b;
        int sign;
    } cases[] = {
        {V(), V(kID), 0},
        {V(), Int32(0), 1},
        {Int32(0), V(), 0}, // the other is read with default 0
        {Int32(5), Int32(7), -1},
        {Int32(-1), UInt32(4294967295u), 0}, // read as int32
        {UInt32(1), Int32(-1), -1},          // -1 read as uint32
        {Int64(5), Text("5"), 0},
        {Double(0.5), Text("0.25"), 1},
        {Bool(false), Bool(true), -1},
        {Text("abc"), Text("abd"), -1},
        {Text("10"), Int32(9), -1}, // text order, not number order
        {Text("x"), V(), 1},
        {Text(""), V(), 1},
        {Rect(0, 0, 5, 5), Rect(0, 1, 4, 5), 1}, // right decides before top
        {Rect(0, 0, 5, 5), Rect(0, 1, 5, 5), -1},
        {Rect(INT_MIN, 0, 0, 0), Rect(INT_MAX, 0, 0, 0), -1},
        {Point(1, 9), Point(2, 0), -1},
        {Point(1, 9), Point(1, 8), 1},
        {Color(1, 2, 3, 4), Color(1, 2, 3, 4), 0},
        {Color(1, 2, 3, 4), Color(1, 2, 9, 0), -1},
        {FPoint(1, 2), FPoint(1, 2), 0},
        {FPoint(1, 2), FPoint(0.5f, 3), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(c.a.Compare(c.b)), c.sign) << Form(c.a) << " vs " << Form(c.b);
    EXPECT_EQ(Color(1, 2, 3, 4).Compare(Color(1, 2, 9, 0)), -6); // the first differing component
}

} // namespace
