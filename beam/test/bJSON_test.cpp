// JSON to records and back: the record shapes, the escapes, what is refused,
// and round trips of awkward documents checked by Python's json module.
#include <gtest/gtest.h>

#include "bJSON.h"
#include "bJSONScan.h"
#include "../bench/bJSONListing.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kValu = z4CC("valu");

std::string text_of(const zRecord& r, const char* name) {
    const char* v = r.AsCString(name, nullptr);
    return v ? v : "<none>";
}

std::string to_json(const zRecord& r) {
    zString out;
    EXPECT_TRUE(bJSON::RecordToJSON(out, r));
    return out.Str();
}

TEST(bJSONShapes, ObjectMembersKeepTheirTokenText) {
    zRecord r;
    ASSERT_TRUE(
        bJSON::RecordFromUTF8(r, "{\"a\": 1, \"b\": true, \"c\": null, \"d\": -2.50e1, \"e\": \"x\\ty\"}"));
    EXPECT_EQ(r.VariableCount(), 5);
    EXPECT_EQ(text_of(r, "a"), "1");
    EXPECT_EQ(r.VariableTypeByID(unsigned(zStringID::ID("a"))), zVariable::kText);
    EXPECT_EQ(text_of(r, "b"), "true");
    EXPECT_EQ(text_of(r, "c"), "null");
    EXPECT_EQ(text_of(r, "d"), "-2.50e1");
    EXPECT_EQ(text_of(r, "e"), "x\ty");
    EXPECT_EQ(r.ChildCount(), 0);
}

TEST(bJSONShapes, ArraysHoldTypedElementsAndContainersBecomeChildren) {
    zRecord r;
    ASSERT_TRUE(bJSON::RecordFromUTF8(
        r, "{\"items\": [1, 2.5, \"x\", true, null, 3000000000], \"o\": {\"k\": \"v\"}, \"z\": 0}"));
    EXPECT_EQ(text_of(r, "z"), "0");
    ASSERT_EQ(r.ChildCount(), 2);
    const zRecord& items = *r.Child(0);
    EXPECT_STREQ(items.AsCString(zRecord::kXMLTagID, ""), "items");
    ASSERT_EQ(items.ChildCount(), 6);
    EXPECT_EQ(items.Child(0)->VariableTypeByID(kValu), zVariable::kInt32);
    EXPECT_EQ(items.Child(0)->AsInt32(kValu, 0), 1);
    EXPECT_EQ(items.Child(1)->VariableTypeByID(kValu), zVariable::kFloat);
    EXPECT_FLOAT_EQ(items.Child(1)->AsFloat(kValu, 0), 2.5f);
    EXPECT_STREQ(items.Child(2)->AsCString(kValu, ""), "x");
    EXPECT_STREQ(items.Child(3)->AsCString(kValu, ""), "true");
    EXPECT_EQ(items.Child(3)->VariableTypeByID(kValu), zVariable::kText);
    EXPECT_STREQ(items.Child(4)->AsCString(kValu, ""), "null");
    // Beyond 32 bits the value is kept whole instead of wrapping.
    EXPECT_EQ(items.Child(5)->AsInt64(kValu, 0), 3000000000LL);
    const zRecord& o = *r.Child(1);
    EXPECT_STREQ(o.AsCString(zRecord::kXMLTagID, ""), "o");
    EXPECT_EQ(text_of(o, "k"), "v");
}

TEST(bJSONShapes, ArrayOfObjectsGivesUntaggedChildren) {
    zRecord r;
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, " [ {\"id\": \"a\"}, {\"id\": \"b\"} ] trailing text is ignored"));
    EXPECT_EQ(r.VariableCount(), 0);
    ASSERT_EQ(r.ChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(r.Child(unsigned(i))->ExistsID(zRecord::kXMLTagID));
        EXPECT_EQ(text_of(*r.Child(unsigned(i)), "id"), i == 0 ? "a" : "b");
    }
    EXPECT_EQ(to_json(r), "[{\"id\":\"a\"},{\"id\":\"b\"}]");
}

TEST(bJSONShapes, LaterDuplicateKeyWinsAndLongKeysAreCut) {
    zRecord r;
    const std::string longKey(300, 'k');
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, ("{\"a\": 1, \"a\": \"two\", \"" + longKey + "\": 5}").c_str()));
    EXPECT_EQ(text_of(r, "a"), "two");
    EXPECT_EQ(text_of(r, std::string(255, 'k').c_str()), "5");
    // A key cut inside a character keeps whole characters only.
    const std::string wide = std::string(254, 'w') + "\xC3\xA9";
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, ("{\"" + wide + "\": 1}").c_str()));
    EXPECT_EQ(std::string(r.VariableName(0)), std::string(254, 'w'));
}

// Keys met again inside nested objects (whose variables wait until the
// object closes) change the variable they made, in its place, as they do in
// the record read into: among many keys, some alike but for one byte, met
// again next to each other, far apart and more than twice.
TEST(bJSONShapes, DuplicateKeysOfNestedObjectsChangeTheVariableTheyMade) {
    std::vector<std::string> keys;
    for (int k = 0; k < 150; ++k)
        keys.push_back("key" + std::to_string(k));
    keys.push_back("key1x");
    std::string members;
    int value = 0;
    auto add = [&](const std::string& key) {
        if (!members.empty()) members += ',';
        members +=
            "\"" + key + "\":" + (value % 3 ? "\"v" + std::to_string(value) + "\"" : std::to_string(value));
        ++value;
    };
    for (const std::string& key : keys)
        add(key);
    for (size_t k = 0; k < keys.size(); k += 7)
        add(keys[k]);
    add("key1x");
    add("key1x");
    add("key0");
    zRecord flat;
    ASSERT_TRUE(bJSON::RecordFromUTF8(flat, ("{" + members + "}").c_str()));
    ASSERT_EQ(flat.VariableCount(), int(keys.size()));
    EXPECT_EQ(text_of(flat, "key0"), "v" + std::to_string(value - 1));
    EXPECT_EQ(text_of(flat, "key1x"), std::to_string(value - 2));
    EXPECT_EQ(text_of(flat, "key7"), "v" + std::to_string(keys.size() + 1));
    zRecord nested;
    ASSERT_TRUE(bJSON::RecordFromUTF8(nested, ("{\"o\":[{" + members + "},{" + members + "}]}").c_str()));
    ASSERT_EQ(nested.ChildCount(), 1);
    const zRecord& list = *nested.Child(0);
    ASSERT_EQ(list.ChildCount(), 2);
    for (int c = 0; c < 2; ++c) {
        const zRecord& o = *list.Child(unsigned(c));
        ASSERT_EQ(o.VariableCount(), flat.VariableCount()) << c;
        for (int i = 0; i < flat.VariableCount(); ++i) {
            EXPECT_EQ(o.VariableID(unsigned(i)), flat.VariableID(unsigned(i))) << c << ' ' << i;
            char a[64], b[64];
            EXPECT_STREQ(o.registered_var_by_idx(unsigned(i))->AsCString("", &a),
                         flat.registered_var_by_idx(unsigned(i))->AsCString("", &b))
                << c << ' ' << i;
        }
    }
}

TEST(bJSONShapes, ArrayStringsAreNotCut) {
    zRecord r;
    const std::string longText(4000, 's');
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, ("[\"" + longText + "\"]").c_str()));
    ASSERT_EQ(r.ChildCount(), 1);
    EXPECT_EQ(std::string(r.Child(0)->AsCString(kValu, "")), longText);
}

TEST(bJSONRefusals, TextThatIsNoContainerOrNotJSONFails) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"\n []", true},
        {"\a\t{}", true},
        {"", false},
        {"true", false},
        {"abc", false},
        {"\"s\"", false},
        {"{\"a\": \"unterminated}", false},
        {"[1, 2", false},
        {"{\"a\": 1,}", false},
        {"[1 2]", false},
        {"{\"a\" 1}", false},
        {"[@]", false},
        {"{\"a\": tru}", false},
        {"[\"\xC3\x28\"]", false},     // invalid UTF-8 sequence
        {"{\"\xFF\": 1}", false},      // invalid byte in a key
        {"[\"\xED\xA0\x80\"]", false}, // an encoded surrogate
        {"   {  \"a\xE3", false},      // text ending inside a character
        {"[\"\xC0\xAF\"]", false},     // an overlong form
        {"[1] \xFF", false},           // trailing text must be UTF-8 too
        {"[\"a\\\\\\\"b\"]", true},    // \\ then \" inside: the string goes on
    };
    for (const Case& c : cases) {
        zRecord r;
        EXPECT_EQ(bJSON::RecordFromUTF8(r, c.text), c.ok) << c.text;
    }
    zRecord r;
    r.SetCString("kept", "1");
    EXPECT_FALSE(bJSON::RecordFromUTF8(r, nullptr));
    EXPECT_EQ(text_of(r, "kept"), "1");
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, "[\"a\\\\\\\"b\"]"));
    EXPECT_STREQ(r.Child(0)->AsCString(kValu, ""), "a\\\"b");
}

TEST(bJSONRefusals, BadUTF8IsFoundWhereverItStandsInALongText) {
    // A broken, a cut or an overlong sequence after every length of plain
    // text, so it falls at each place within and after a run of eight bytes;
    // a good character in the same places is taken.
    const char* bad[] = {"\xC3\x28", "\xE2\x82", "\xC0\xAF", "\xF8", "\xED\xA0\x80"};
    for (size_t run = 0; run < 20; ++run) {
        const std::string plain(run, 'a');
        for (const char* b : bad) {
            zRecord r;
            EXPECT_FALSE(bJSON::RecordFromUTF8(r, ("[\"" + plain + b + "aaaaaaaaaaaa\"]").c_str()))
                << run << ' ' << b;
            EXPECT_FALSE(bJSON::RecordFromUTF8(r, ("[\"" + plain + "\"]" + plain + b).c_str()))
                << run << ' ' << b;
        }
        zRecord r;
        const std::string good = plain + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + plain;
        ASSERT_TRUE(bJSON::RecordFromUTF8(r, ("[\"" + good + "\"]").c_str())) << run;
        EXPECT_EQ(std::string(r.Child(0)->AsCString(kValu, "")), good);
    }
    // The last byte of a text ending inside a character.
    zRecord r;
    EXPECT_FALSE(bJSON::RecordFromUTF8(r, "[\"aaaaaaaaaaaaaaa\xF0\x9F\x98"));
}

TEST(bJSONShapes, KeysMetAgainKeepTheirOwnNames) {
    // Keys met again in later objects, in other orders, and keys alike up to
    // the cut: every member keeps its own name, written back as it came.
    const std::string cutA = std::string(bJSON::kMaxKeyBytes, 'k') + "a";
    const std::string cutB = std::string(bJSON::kMaxKeyBytes, 'k') + "b";
    const std::string text = "[{\"a\":\"1\",\"b\":\"2\",\"c\":{\"a\":\"3\"}},{\"b\":\"4\",\"a\":\"5\"},"
                             "{\"c\":\"6\",\"valu\":\"7\"},{\"" +
                             cutA + "\":\"8\",\"" + cutB + "\":\"9\",\"a\":\"10\"}]";
    zRecord r;
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, text.c_str()));
    ASSERT_EQ(r.ChildCount(), 4);
    const zRecord& first = *r.Child(0);
    EXPECT_EQ(text_of(first, "a"), "1");
    EXPECT_EQ(text_of(first, "b"), "2");
    ASSERT_EQ(first.ChildCount(), 1);
    EXPECT_STREQ(first.Child(0)->AsCString(zRecord::kXMLTagID, ""), "c");
    EXPECT_EQ(text_of(*first.Child(0), "a"), "3");
    EXPECT_EQ(text_of(*r.Child(1), "b"), "4");
    EXPECT_EQ(text_of(*r.Child(1), "a"), "5");
    EXPECT_EQ(text_of(*r.Child(2), "c"), "6");
    EXPECT_EQ(text_of(*r.Child(2), "valu"), "7");
    const zRecord& cut = *r.Child(3);
    EXPECT_EQ(cut.VariableCount(), 2); // both long keys cut to the same name: the later wins
    EXPECT_EQ(text_of(cut, std::string(bJSON::kMaxKeyBytes, 'k').c_str()), "9");
    EXPECT_EQ(text_of(cut, "a"), "10");
    const std::string written = to_json(r);
    EXPECT_EQ(written, "[{\"a\":1,\"b\":2,\"c\":{\"a\":3}},{\"b\":4,\"a\":5},{\"c\":6,\"valu\":7},{\"" +
                           std::string(bJSON::kMaxKeyBytes, 'k') + "\":9,\"a\":10}]");
}

TEST(bJSONShapes, KeysAlikeButForOneByteAreToldApart) {
    // Two keys that differ in one byte only, or where one is the other and
    // one byte more, met in turns so that each is guessed where the other stands.
    struct Case {
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"a", "b"},
        {"ka", "kb"},
        {"kkkkkka", "kkkkkkb"},
        {"kkkkkkka", "kkkkkkkb"},
        {"akkkkkkk", "bkkkkkkk"},
        {"kkkkkkkka", "kkkkkkkkb"},
        {"kkkkkkkak", "kkkkkkkbk"},
        {"kkkkkkkkkkkkkkka", "kkkkkkkkkkkkkkkb"},
        {"a", "ab"},
        {"ab", "a"},
        {"kkkkkkk", "kkkkkkkk"},
        {"kkkkkkkk", "kkkkkkk"},
        {"kkkkkkkk", "kkkkkkkkk"},
        {"kkkkkkkkk", "kkkkkkkk"},
    };
    for (const Case& c : cases) {
        const std::string a = c.a, b = c.b;
        const std::string text = "[{\"" + a + "\":1,\"" + b + "\":2},{\"" + b + "\":3,\"" + a + "\":4},{\"" +
                                 a + "\":{\"" + b + "\":5}},{\"" + b + "\":6}]";
        zRecord r;
        ASSERT_TRUE(bJSON::RecordFromUTF8(r, text.c_str())) << text;
        ASSERT_EQ(r.ChildCount(), 4) << text;
        EXPECT_EQ(text_of(*r.Child(0), c.a), "1") << text;
        EXPECT_EQ(text_of(*r.Child(0), c.b), "2") << text;
        EXPECT_EQ(text_of(*r.Child(1), c.b), "3") << text;
        EXPECT_EQ(text_of(*r.Child(1), c.a), "4") << text;
        EXPECT_EQ(to_json(r), text) << text;
    }
    // A key that ends the text, with nothing of the document after it.
    for (const char* cut : {"{\"k", "{\"kkkkkkk\"", "{\"kkkkkkkk\":", "[{\"a\":1},{\"a\""}) {
        zRecord r;
        EXPECT_FALSE(bJSON::RecordFromUTF8(r, cut)) << cut;
    }
}

TEST(bJSONRefusals, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    zRecord r;
    EXPECT_TRUE(bJSON::RecordFromUTF8(r, nested(bJSON::kMaxDepth).c_str()));
    EXPECT_FALSE(bJSON::RecordFromUTF8(r, nested(bJSON::kMaxDepth + 1).c_str()));
    EXPECT_FALSE(bJSON::RecordFromUTF8(r, std::string(1000000, '[').c_str()));
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_FALSE(bJSON::RecordFromUTF8(r, objects.c_str()));
}

// The deepest nesting taken is read, written and freed on a thread whose
// stack is a sixteenth of the usual size; deeper nesting is refused there too.
TEST(bJSONRefusals, DeepestNestingFitsASmallStack) {
    struct Outcome {
        bool deepest = false;
        bool deeper = true;
        bool endless = true;
        std::string written;
    } outcome;
    auto run = [](void* context) -> void* {
        auto& o = *static_cast<Outcome*>(context);
        std::string deepest, deeper;
        for (int d = 0; d < bJSON::kMaxDepth; ++d)
            deepest += d % 2 ? "{\"k\":" : "[";
        deepest += "1";
        for (int d = bJSON::kMaxDepth - 1; d >= 0; --d)
            deepest += d % 2 ? "}" : "]";
        zRecord r;
        o.deepest = bJSON::RecordFromUTF8(r, deepest.c_str());
        o.written = to_json(r);
        o.deeper = bJSON::RecordFromUTF8(r, ("[" + deepest + "]").c_str());
        o.endless = bJSON::RecordFromUTF8(r, std::string(100000, '[').c_str());
        return nullptr;
    };
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t(512) << 10), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, &outcome), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(outcome.deepest);
    // As written with the usual stack: every level is there.
    std::string deepest;
    for (int d = 0; d < bJSON::kMaxDepth; ++d)
        deepest += d % 2 ? "{\"k\":" : "[";
    deepest += "1";
    for (int d = bJSON::kMaxDepth - 1; d >= 0; --d)
        deepest += d % 2 ? "}" : "]";
    zRecord r;
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, deepest.c_str()));
    EXPECT_EQ(outcome.written, to_json(r));
    EXPECT_EQ(std::count(outcome.written.begin(), outcome.written.end(), '['), bJSON::kMaxDepth / 2);
    EXPECT_FALSE(outcome.deeper);
    EXPECT_FALSE(outcome.endless);
}

TEST(bJSONEscapes, DecodeResolvesEveryEscape) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"\\\"\\/\\\\", "\"/\\"},
        {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
        {"\\u0041\\u00e9\\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"\\uD83Dx", "\xED\xA0\xBD"
                     "x"},   // a lone surrogate: its own three bytes
        {"\\u12zz", "\x12"}, // leading digits only; the escape covers four characters
        {"\\uzzzz", "?"},
        {"\\q", "?"},
        {"end\\", "end?"},
        {"\\u12", "?"}, // cut short by the end: nothing read beyond it
    };
    for (const Case& c : cases) {
        zString out;
        bJSON::Decode(out, c.in);
        EXPECT_EQ(std::string(out.Str()), c.out) << c.in;
        EXPECT_LE(std::string(out.Str()).size(), std::string(c.in).size());
    }
}

// Strings read by the document reader agree with Decode: every length, with
// an escape, a quote, a NUL (the text is cut there) or a wide character at
// every place, behind keys of every length so each falls at every place of a
// word.
TEST(bJSONEscapes, ReadStringsAgreeWithDecodeAtEveryPlace) {
    const char* marks[] = {"",        "\\\"",           "\\\\",    "\\n",      "\\/",
                           "\\u00e9", "\\ud83d\\ude00", "\\u0000", "\xC3\xA9", "\xF0\x9F\x98\x80"};
    for (size_t keyLength = 1; keyLength <= 16; ++keyLength) {
        const std::string key(keyLength, 'k');
        for (size_t length = 0; length <= 34; ++length) {
            std::string plain;
            for (size_t i = 0; i < length; ++i)
                plain += char('a' + i % 26);
            for (const char* mark : marks) {
                for (size_t at = 0; at <= length; at += *mark ? 1 : length + 1) {
                    const std::string literal = plain.substr(0, at) + mark + plain.substr(at);
                    zString decoded;
                    const std::string want = bJSON::Decode(decoded, literal.c_str());
                    zRecord member;
                    ASSERT_TRUE(
                        bJSON::RecordFromUTF8(member, ("{\"" + key + "\":\"" + literal + "\"}").c_str()))
                        << literal;
                    EXPECT_EQ(text_of(member, key.c_str()), want) << key << ' ' << literal;
                    zRecord element;
                    ASSERT_TRUE(
                        bJSON::RecordFromUTF8(element, ("[\"" + key + "\",\"" + literal + "\"]").c_str()))
                        << literal;
                    ASSERT_EQ(element.ChildCount(), 2);
                    EXPECT_EQ(std::string(element.Child(1)->AsCString(kValu, "")), want)
                        << key << ' ' << literal;
                    // The literal as a key, cut or not.
                    zRecord keyed;
                    ASSERT_TRUE(
                        bJSON::RecordFromUTF8(keyed, ("{\"" + literal + "\":\"" + key + "\"}").c_str()))
                        << literal;
                    ASSERT_EQ(keyed.VariableCount(), 1);
                    EXPECT_EQ(std::string(keyed.VariableName(0)), want) << literal;
                }
            }
        }
    }
}

// The string scan finds the byte that ends a plain run wherever it stands
// in a run of any length, from any start, as the byte-by-byte scan does;
// bytes that stand for themselves, high ones too, never end a run.
TEST(bJSONEscapes, PlainRunScanAgreesWithTheByteByByteScan) {
    const unsigned char enders[] = {'"', '\\', 0x00, 0x01, 0x09, 0x0A, 0x1F};
    const unsigned char plain[] = {0x20, '!', '#', '[', ']', 0x7F, 0x80, 0xC3, 0xFF};
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t skew = 0; skew < 3; ++skew) {
            std::string text(skew, 'x');
            for (size_t i = 0; i < length; ++i)
                text += char(plain[i % sizeof plain]);
            const size_t plainEnd = text.size();
            text += "tail of the text";
            for (size_t at = skew; at <= plainEnd; ++at) {
                for (unsigned char ender : enders) {
                    std::string marked = text;
                    if (at < plainEnd) marked[at] = char(ender);
                    const char* begin = marked.c_str();
                    const char* end = begin + (ender == 0 ? std::strlen(begin) : marked.size());
                    const char* want = bJSONScan::PlainRunEndByBytes(begin + skew);
                    EXPECT_EQ(bJSONScan::PlainRunEnd(begin + skew, end), want)
                        << length << ' ' << skew << ' ' << at << ' ' << int(ender);
                    EXPECT_EQ(size_t(want - begin), at < plainEnd ? at : marked.size())
                        << length << ' ' << at << ' ' << int(ender);
                }
            }
        }
    }
}

// A control byte that stands bare in a string is refused wherever it falls,
// in a key or a value; the same string with the byte escaped is read.
TEST(bJSONRefusals, BareControlBytesInStringsAreRefusedWherever) {
    for (size_t length = 0; length <= 34; ++length) {
        const std::string plain(length, 'p');
        for (size_t at = 0; at <= length; ++at) {
            for (const char control : {'\x01', '\t', '\n', '\x1f'}) {
                const std::string bare = plain.substr(0, at) + control + plain.substr(at);
                zRecord r;
                EXPECT_FALSE(bJSON::RecordFromUTF8(r, ("{\"k\":\"" + bare + "\"}").c_str()))
                    << length << ' ' << at;
                EXPECT_FALSE(bJSON::RecordFromUTF8(r, ("{\"" + bare + "\":1}").c_str()))
                    << length << ' ' << at;
                EXPECT_FALSE(bJSON::RecordFromUTF8(r, ("[\"\\n" + bare + "\"]").c_str()))
                    << length << ' ' << at;
            }
            const std::string escaped = plain.substr(0, at) + "\\t" + plain.substr(at);
            zRecord r;
            ASSERT_TRUE(bJSON::RecordFromUTF8(r, ("[\"" + escaped + "\"]").c_str())) << length << ' ' << at;
            EXPECT_EQ(std::string(r.Child(0)->AsCString(kValu, "")),
                      plain.substr(0, at) + '\t' + plain.substr(at));
        }
    }
}

TEST(bJSONEscapes, EncodeWritesPureASCII) {
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"a/b", "a\\/b"},
        {"\"\\", "\\\"\\\\"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"\x01\x7F", "\\u0001\\u007F"},
        {"\xC3\xA9", "\\u00E9"},
        {"\xE2\x82\xAC", "\\u20AC"},
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
        {"\x80", "\\u0080"},            // a continuation byte standing alone
        {"\xFF", "\\u00FF"},            // a byte that begins no sequence
        {"\xE2\x82", "\\u003F\\u0082"}, // cut short by the end: lead byte only
        // Plain runs before, between and after escapes.
        {"Caf\xC3\xA9 \"show\" / part 2", "Caf\\u00E9 \\\"show\\\" \\/ part 2"},
        {"tab\there", "tab\\there"},
        {"end\\", "end\\\\"},
        {"~ !", "~ !"},
    };
    for (const Case& c : cases) {
        zString out;
        bJSON::Encode(out, c.in.c_str());
        EXPECT_STREQ(out.Str(), c.out) << c.in;
    }
}

TEST(bJSONWriting, ObjectsArraysAndBareValues) {
    zRecord r;
    r.SetCString("name", "a/b");
    r.SetInt32("n", 3);
    r.SetInt32("neg", -5);
    r.SetBool("flag", true);
    r.SetCString("yes", "TRUE");
    r.SetCString("digits", "0042");
    zRecord* list = new zRecord("list");
    for (int v : {1, 2}) {
        zRecord* e = new zRecord();
        e->SetInt32(kValu, v);
        list->AddChild(e);
    }
    zRecord* s = new zRecord();
    s->SetCString(kValu, "q\"");
    list->AddChild(s);
    zRecord* b = new zRecord();
    b->SetBool(kValu, false);
    list->AddChild(b);
    zRecord* f = new zRecord();
    f->SetFloat(kValu, 2.5f);
    list->AddChild(f);
    r.AddChild(list);
    r.AddChild(new zRecord("empty")); // a tag alone is left out
    zRecord* sub = new zRecord("sub");
    sub->SetCString("k", "v");
    r.AddChild(sub);
    EXPECT_EQ(to_json(r),
              "{\"name\":\"a\\/b\",\"n\":3,\"neg\":\"-5\",\"flag\":1,\"yes\":true,\"digits\":\"0042\","
              "\"list\":[1,2,\"q\\\"\",false,2.5],\"sub\":{\"k\":\"v\"}}");
    // Digits stand bare as long as they read back as a number.
    zRecord big;
    const std::string longest(308, '9'), tooLong = "1" + std::string(309, '0');
    big.SetCString("fits", longest.c_str());
    big.SetCString("over", tooLong.c_str());
    const std::string bigText = to_json(big);
    EXPECT_EQ(bigText, "{\"fits\":" + longest + ",\"over\":\"" + tooLong + "\"}");
    zRecord again;
    ASSERT_TRUE(bJSON::RecordFromUTF8(again, bigText.c_str()));
    EXPECT_EQ(text_of(again, "fits"), longest);
    EXPECT_EQ(text_of(again, "over"), tooLong);
    zRecord none;
    EXPECT_EQ(to_json(none), "[]");
    zString appended("x");
    bJSON::RecordToJSON(appended, none);
    EXPECT_STREQ(appended.Str(), "x[]");
}

// --- a varied document, pinned -------------------------------------------

// FNV-1a, 64 bits.
uint64_t fnv(const std::string& s) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Everything a caller can read of a record tree, in order: each variable's
// name, type and text, then the children. The tag's name is there only once
// the core module has started (some other test of the program may have
// started it): it is shown as unnamed either way.
void describe(std::string& out, const zRecord& r) {
    out += '{';
    for (int i = 0; i < r.VariableCount(); ++i) {
        const char* name =
            r.VariableID(unsigned(i)) == zRecord::kXMLTagID ? nullptr : r.VariableName(unsigned(i));
        out += name ? name : "?";
        out += '#';
        out += std::to_string(r.VariableType(unsigned(i)));
        out += '=';
        char buffer[64];
        const zVariable* v = r.registered_var_by_idx(unsigned(i));
        out += v ? v->AsCString("", &buffer) : "<none>";
        out += ';';
    }
    for (int i = 0; i < r.ChildCount(); ++i)
        describe(out, *r.Child(unsigned(i)));
    out += '}';
}

// Objects of many sizes whose keys come back in changing orders and lengths
// (one a prefix of the next), every kind of number, escapes, long texts and
// keys, empty and deep containers.
std::string varied_document() {
    std::string t = "{\"kind\":\"varied\",\"rows\":[";
    const char* keys[] = {"a", "ab", "abc", "id", "title", "views", "n", "x1", "x2", "x3", "x4", "x5", "x6"};
    for (int i = 0; i < 300; ++i) {
        if (i) t += ',';
        t += '{';
        const int members = 1 + (i * 7) % 13;
        for (int m = 0; m < members; ++m) {
            if (m) t += ',';
            const char* key = keys[(m + (i % 5 == 0 ? i : 0)) % 13];
            t += std::string("\"") + key + "\":";
            switch ((i + m) % 11) {
            case 0:
                t += std::to_string(i * 131 - 7000);
                break;
            case 1:
                t +=
                    "\"caf\\u00e9 \\\"" + std::to_string(i) + "\\\" \\/ \\n\\t\\b\\f\\r\\\\ \\ud83d\\ude00\"";
                break;
            case 2:
                t += i % 2 ? "true" : "false";
                break;
            case 3:
                t += "null";
                break;
            case 4:
                t += std::to_string(i) + ".125e" + std::to_string(i % 9 - 4);
                break;
            case 5:
                t += "[" + std::to_string(i) +
                     ",-0.5,12345678901,-99999999999999999999,1E30,\"s\",true,null,[],{}]";
                break;
            case 6:
                t += "{\"inner\":{\"k\":\"" + std::string(size_t(i % 40) * 10, 'q') + "\"},\"e\":[]}";
                break;
            case 7:
                t += "\"" + std::string(size_t(i % 30), 'w') + "\"";
                break;
            case 8:
                t += "\"0" + std::to_string(i) + "\"";
                break;
            case 9:
                t += "\"TRUE\"";
                break;
            default:
                t += "-0";
                break;
            }
        }
        t += '}';
    }
    t += "],\"" + std::string(300, 'K') + "\":1,\"ab\":2,\"ab\":\"again\",\"deep\":";
    for (int d = 0; d < 200; ++d)
        t += d % 2 ? "{\"d\":" : "[";
    t += "7";
    for (int d = 199; d >= 0; --d)
        t += d % 2 ? "}" : "]";
    t += ",\"raw\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\"long\":\"" + std::string(5000, 'L') + "\"}";
    return t;
}

TEST(bJSONPinned, VariedDocumentReadsAndWritesAsBefore) {
    const std::string text = varied_document();
    zRecord r;
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, text.c_str()));
    std::string read;
    describe(read, r);
    const std::string written = to_json(r);
    // Recorded from the reader and writer before they were made faster.
    EXPECT_EQ(fnv(read), 0x500e5175c01338c1ULL) << read.size();
    EXPECT_EQ(fnv(written), 0xdbfb9c5bf199a1adULL) << written.size();
    // Reading the written text again and writing it gives the same text.
    zRecord again;
    ASSERT_TRUE(bJSON::RecordFromUTF8(again, written.c_str()));
    EXPECT_EQ(to_json(again), written);
    // A record reused for a second document holds only the second.
    ASSERT_TRUE(bJSON::RecordFromUTF8(again, text.c_str()));
    std::string reread;
    describe(reread, again);
    EXPECT_EQ(reread, read);
}

// A record that lies in a table is read into as a loose one is, and every
// record made for it enters the table.
TEST(bJSONPinned, ARecordInATableReadsAsALooseOne) {
    const std::string text = varied_document();
    zRecord loose;
    ASSERT_TRUE(bJSON::RecordFromUTF8(loose, text.c_str()));
    std::string want;
    describe(want, loose);

    zTable table("json", zTable::kUndoAble, nullptr);
    table.LockWrite();
    zRecord* held = new zRecord;
    table.InsertRecord(held);
    ASSERT_TRUE(bJSON::RecordFromUTF8(*held, text.c_str()));
    std::string got;
    describe(got, *held);
    EXPECT_EQ(got, want);
    std::vector<const zRecord*> pending{held};
    int inTable = 0;
    while (!pending.empty()) {
        const zRecord* r = pending.back();
        pending.pop_back();
        if (r->Table() == &table && r->RecordID() != 0 && table.GetRecord(r->RecordID()) == r) ++inTable;
        for (int i = 0; i < r->ChildCount(); ++i)
            pending.push_back(r->Child(unsigned(i)));
    }
    EXPECT_EQ(inTable, table.TotalRecordCount() - 1) << "all but the table's root";
    EXPECT_GT(inTable, 1000);
    table.UnlockWrite();
}

TEST(bJSONPinned, CutDocumentsKeepWhatWasReadBeforeTheFailure) {
    const std::string text = varied_document();
    std::string kept;
    int refused = 0;
    // Cuts inside keys, strings, numbers, between members and deep inside the nesting.
    for (size_t cut = 7; cut < text.size(); cut += text.size() / 37 + 1) {
        const std::string part = text.substr(0, cut);
        zRecord r;
        if (!bJSON::RecordFromUTF8(r, part.c_str())) ++refused;
        describe(kept, r);
        kept += '\n';
    }
    EXPECT_EQ(refused, 37);
    // Recorded from the reader before it was made faster.
    EXPECT_EQ(fnv(kept), 0xbe6d8a779f8177f2ULL) << kept.size();
}

// Every byte of a small document of every kind of token replaced by each
// character that changes what it means, dropped or doubled: what is refused,
// and what is kept before the failure, stay as they were.
TEST(bJSONPinned, MutatedDocumentsReadAsBefore) {
    const std::string base = "{\"a\":[1,-2.5e+3,0,true,false,null,\"s\\u00e9\\n\\ud83d\\ude00\"],\"bb\":"
                             "{\"c\":\"x\\\"y\",\"d\":[]},\"e\":12345678901234567890,\"f\":-0.0e-1,"
                             "\"kkkkkkkkk\":{},\"g\":\"\xC3\xA9t\xC3\xA9\"}";
    const std::string marks = "\"\\{}[],: \t\n0-.eE+u\x01xtfnl9";
    std::string kept;
    int refused = 0;
    for (size_t at = 0; at < base.size(); ++at) {
        std::vector<std::string> variants;
        for (char mark : marks)
            variants.push_back(base.substr(0, at) + mark + base.substr(at + 1));
        variants.push_back(base.substr(0, at) + base.substr(at + 1));
        variants.push_back(base.substr(0, at + 1) + base.substr(at));
        for (const std::string& text : variants) {
            zRecord r;
            const bool ok = bJSON::RecordFromUTF8(r, text.c_str());
            if (!ok) ++refused;
            kept += ok ? '+' : '-';
            describe(kept, r);
            kept += '\n';
        }
    }
    // Recorded from the reader before it was made faster.
    EXPECT_EQ(refused, 3116);
    EXPECT_EQ(fnv(kept), 0x87b75f1529a633daULL) << kept.size();
}

// Texts refused at one token or taken whole: numbers at the edges of what
// is read, escapes that stop short or pair badly, bytes a string may not
// hold, tokens cut or run on. Each keeps what came before it.
TEST(bJSONPinned, TokensAtTheEdgeReadAsBefore) {
    struct Case {
        std::string text;
        bool ok;
        const char* read;
    };
    const std::string digits300(300, '7'), digits320(320, '7');
    const Case cases[] = {
        {"[1,-]", false, "{{value#6=1;}}"},
        {"[1,+1]", false, "{{value#6=1;}}"},
        {"[1,01]", false, "{{value#6=1;}{value#6=0;}}"},
        {"[1,1.]", false, "{{value#6=1;}}"},
        {"[1,.5]", false, "{{value#6=1;}}"},
        {"[1,1e]", false, "{{value#6=1;}}"},
        {"[1,1e+]", false, "{{value#6=1;}}"},
        {"[1,1E-2]", true, "{{value#6=1;}{value#10=0.01;}}"},
        {"[1,1e308]", true, "{{value#6=1;}{value#10=inf;}}"},
        {"[1,1e309]", false, "{{value#6=1;}}"},
        {"[1,1.0e309]", true, "{{value#6=1;}{value#10=inf;}}"},
        {"[1,0.5e-400]", true, "{{value#6=1;}{value#10=0;}}"},
        {"[1," + digits300 + "]", true, "{{value#6=1;}{value#11=7.77778e+299;}}"},
        {"[1," + digits320 + "]", false, "{{value#6=1;}}"},
        {"[1,-" + digits320 + ".5]", false, "{{value#6=1;}}"},
        {"{\"a\":1,\"n\":" + digits320 + "}", false, "{a#12=1;}"},
        {"{\"a\":1,\"n\":1e999}", false, "{a#12=1;}"},
        {"{\"a\":1,\"n\":-}", false, "{a#12=1;}"},
        {"[\"a\",\"\\x\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\\u12G4\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\\u123\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\\ud83d\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\\ud83dx\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\\ud83d\\u0041\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\\ud83d\\n\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\\ude00\"]", true,
         "{{value#12=a;}{value#12=\xED"
         "\xB8"
         "\x80"
         ";}}"},
        {"[\"a\",\"\\u0000\\uDBFF\\uDFFF\"]", true, "{{value#12=a;}{value#12=;}}"},
        {"[\"a\",\"tab\there\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\x1f\"]", false, "{{value#12=a;}}"},
        {"[\"a\",\"\x7f\"]", true,
         "{{value#12=a;}{value#12=\x7F"
         ";}}"},
        {"{\"a\":\"b\",\"c\":\"unterminated", false, "{a#12=b;}"},
        {"{\"a\":\"b\",\"c\\", false, "{a#12=b;}"},
        {"[1,nul]", false, "{{value#6=1;}}"},
        {"[1,nulll]", false, "{{value#6=1;}{value#12=null;}}"},
        {"[1,truex]", false, "{{value#6=1;}{value#12=true;}}"},
        {"[1,True]", false, "{{value#6=1;}}"},
        {"[1,NaN]", false, "{{value#6=1;}}"},
        {"[1,Infinity]", false, "{{value#6=1;}}"},
        {"[1,-Infinity]", false, "{{value#6=1;}}"},
        {"[1,\v2]", false, "{{value#6=1;}}"},
        {"[ 1 , 2 ]\n", true, "{{value#6=1;}{value#6=2;}}"},
        {"{ \"a\" : 1 , \"b\" : [ ] }", true, "{a#12=1;{?#12=b;}}"},
        {"{\"a\":1}{\"b\":2}", true, "{a#12=1;}"},
        {"[1]]", true, "{{value#6=1;}}"},
        {"{\"a\":1,\"b\"}", false, "{a#12=1;}"},
        {"{\"a\":1,\"b\":}", false, "{a#12=1;}"},
        {"{\"a\":1,2:3}", false, "{a#12=1;}"},
        {"{\"a\":1;\"b\":2}", false, "{a#12=1;}"},
        {"[1;2]", false, "{{value#6=1;}}"},
        {"[{\"a\":[1,{\"b\":2,", false, "{{{?#12=a;{value#6=1;}{b#12=2;}}}}"},
    };
    for (const Case& c : cases) {
        zRecord r;
        EXPECT_EQ(bJSON::RecordFromUTF8(r, c.text.c_str()), c.ok) << c.text;
        std::string read;
        describe(read, r);
        EXPECT_EQ(read, c.read) << c.text;
    }
}

TEST(bJSONPinned, ListingReadsAsBefore) {
    const std::string text = bJSONListingDocument();
    zRecord r;
    ASSERT_TRUE(bJSON::RecordFromUTF8(r, text.c_str()));
    std::string read;
    describe(read, r);
    // Recorded from the reader before it was made faster.
    EXPECT_EQ(fnv(read), 0x898988ba671935e3ULL) << read.size();
    ASSERT_EQ(r.ChildCount(), 1);
    const zRecord& items = *r.Child(0);
    ASSERT_GT(items.ChildCount(), 4000);
    std::string first;
    describe(first, *items.Child(0));
    EXPECT_EQ(first, "{id#12=item-0;title#12=Caf\xC3\xA9 show \"0\" / "
                     "part;views#12=0;live#12=false;score#12=0.25;{?#12=tags;{value#12=a;}{value#12=b;}{"
                     "value#12=0;}}{?#12=owner;name#12=user0;url#12=https://example.invalid/u/0;}}");
}

// Strings, escapes, numbers and tokens as object members, array elements and
// keys, each read into exactly what a caller sees.
TEST(bJSONPinned, ScalarsReadAsBefore) {
    struct Case {
        const char* text;
        const char* read;
    };
    const Case cases[] = {
        {"{\"s\":\"\"}", "{s#12=;}"},
        {"{\"s\":\"a\\u0000b\",\"t\":\"\\u0000\"}", "{s#12=a;t#12=;}"},
        {"[\"a\\u0000b\",\"\\u0000\"]", "{{value#12=a;}{value#12=;}}"},
        {"{\"k\\u0000ey\":1}", "{k#12=1;}"},
        {"{\"s\":\"0123456789\",\"t\":\"0123456789a\"}", "{s#12=0123456789;t#12=0123456789a;}"},
        {"[\"0123456789\",\"0123456789a\"]", "{{value#12=0123456789;}{value#12=0123456789a;}}"},
        {"{\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"t\":\"\\u00e9\\u20ac\\ud83d\\ude00\"}", "{s#12=\"\\/\x08"
                                                                                          "\x0C"
                                                                                          "\x0A"
                                                                                          "\x0D"
                                                                                          "\x09"
                                                                                          ";t#12=\xC3"
                                                                                          "\xA9"
                                                                                          "\xE2"
                                                                                          "\x82"
                                                                                          "\xAC"
                                                                                          "\xF0"
                                                                                          "\x9F"
                                                                                          "\x98"
                                                                                          "\x80"
                                                                                          ";}"},
        {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u00e9\\u20ac\\ud83d\\ude00\",\"\xC3\xA9\xE2\x82\xAC\"]",
         "{{value#12=\"\\/\x08"
         "\x0C"
         "\x0A"
         "\x0D"
         "\x09"
         ";}{value#12=\xC3"
         "\xA9"
         "\xE2"
         "\x82"
         "\xAC"
         "\xF0"
         "\x9F"
         "\x98"
         "\x80"
         ";}{value#12=\xC3"
         "\xA9"
         "\xE2"
         "\x82"
         "\xAC"
         ";}}"},
        {"{\"\\u00e9t\\u00e9\":\"\xC3\xA9\",\"a\\\"b\":\"c\"}", "{\xC3"
                                                                "\xA9"
                                                                "t\xC3"
                                                                "\xA9"
                                                                "#12=\xC3"
                                                                "\xA9"
                                                                ";a\"b#12=c;}"},
        {"{\"s\":\"x\",\"s\":\"longer text than ten\"}", "{s#12=longer text than ten;}"},
        {"{\"s\":\"longer text than ten\",\"s\":\"x\"}", "{s#12=x;}"},
        {"{\"s\":\"long text one here\",\"s\":\"long text two here, longer\",\"s\":\"long text\"}",
         "{s#12=long text;}"},
        {"{\"o\":{\"s\":\"x\",\"s\":\"longer text than ten\",\"s\":\"long\"}}", "{{?#12=o;s#12=long;}}"},
        {"[0,-0,1,-1,2147483647,2147483648,-2147483648,-2147483649]",
         "{{value#6=0;}{value#6=0;}{value#6=1;}{value#6=-1;}{value#6=2147483647;}{value#8=2147483648;}{value#"
         "6=-2147483648;}{value#8=-2147483649;}}"},
        {"[9223372036854775807,9223372036854775808,-9223372036854775809,123456789012345678901234567890]",
         "{{value#8=9223372036854775807;}{value#11=9.22337e+18;}{value#11=-9.22337e+18;}{value#11=1.23457e+"
         "29;}}"},
        {"[1.5,-2.5e3,1E38,0.1e-50,1e2,-0.0]",
         "{{value#10=1.5;}{value#10=-2500;}{value#10=1e+38;}{value#10=0;}{value#10=100;}{value#10=-0;}}"},
        {"{\"n\":-0.5e+10,\"i\":42,\"big\":123456789012345678901234567890}",
         "{n#12=-0.5e+10;i#12=42;big#12=123456789012345678901234567890;}"},
        {"[true,false,null]", "{{value#12=true;}{value#12=false;}{value#12=null;}}"},
        {"{\"t\":true,\"f\":false,\"z\":null}", "{t#12=true;f#12=false;z#12=null;}"},
        {"{\"o\":{\"a\":[]},\"e\":{},\"l\":[[],{},[1],{\"k\":[\"v\"]}]}",
         "{{?#12=o;{?#12=a;}}{?#12=e;}{?#12=l;{}{}{{value#6=1;}}{{?#12=k;{value#12=v;}}}}}"},
    };
    for (const Case& c : cases) {
        zRecord r;
        ASSERT_TRUE(bJSON::RecordFromUTF8(r, c.text)) << c.text;
        std::string read;
        describe(read, r);
        EXPECT_EQ(read, c.read) << c.text;
    }
}

// A text of some gigabytes held in a few megabytes: the head, then the fill
// byte up to `tailAt`, then the tail with its NUL; the blocks of fill between
// are one block of memory mapped again and again.
class RepeatedText {
public:
    static constexpr size_t kBlock = size_t(2) << 20;

    RepeatedText(const std::string& head, char fill, size_t tailAt, const std::string& tail) {
        const size_t last = tailAt / kBlock;
        if (head.size() > kBlock || last < 2 || tailAt % kBlock + tail.size() + 1 > kBlock) return;
        fFile = memfd_create("bjson_test", 0);
        if (fFile < 0 || ftruncate(fFile, off_t(3 * kBlock)) != 0) return;
        void* blocks = mmap(nullptr, 3 * kBlock, PROT_READ | PROT_WRITE, MAP_SHARED, fFile, 0);
        if (blocks == MAP_FAILED) return;
        char* b = static_cast<char*>(blocks);
        std::memset(b, fill, 3 * kBlock);
        std::memcpy(b, head.data(), head.size());
        std::memcpy(b + 2 * kBlock + tailAt % kBlock, tail.c_str(), tail.size() + 1);
        munmap(blocks, 3 * kBlock);
        fSize = (last + 1) * kBlock;
        void* whole = mmap(nullptr, fSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (whole == MAP_FAILED) return;
        fText = static_cast<char*>(whole);
        for (size_t k = 0; k <= last; ++k) {
            const off_t from = k == 0 ? 0 : off_t(k == last ? 2 * kBlock : kBlock);
            if (mmap(fText + k * kBlock, kBlock, PROT_READ, MAP_SHARED | MAP_FIXED, fFile, from) ==
                MAP_FAILED) {
                munmap(fText, fSize);
                fText = nullptr;
                return;
            }
        }
    }
    RepeatedText(const RepeatedText&) = delete;
    RepeatedText& operator=(const RepeatedText&) = delete;
    ~RepeatedText() {
        if (fText) munmap(fText, fSize);
        if (fFile >= 0) close(fFile);
    }
    // Null when the text could not be made.
    const char* text() const { return fText; }

private:
    int fFile = -1;
    char* fText = nullptr;
    size_t fSize = 0;
};

// Strings and a member's number longer than a variable can hold are refused
// rather than kept cut to their length's low 32 bits; what came before them
// stays. A key that long is cut as any long key is.
TEST(bJSONRefusals, TextsBeyondFourGigabytesAreRefusedOrCutAsKeys) {
    const size_t length = (size_t(1) << 32) + 5;
    struct Case {
        std::string head;
        char fill;
        std::string tail;
        bool ok;
        std::string read;
    };
    const Case cases[] = {
        {"{\"a\":\"x\",\"s\":\"", 'b', "\"}", false, "{a#12=x;}"},
        {"[\"x\",\"", 'b', "\"]", false, "{{value#12=x;}}"},
        {"{\"a\":\"x\",\"n\":0.", '1', "}", false, "{a#12=x;}"},
        {"{\"a\":\"x\",\"", 'k', "\":1}", true,
         "{a#12=x;" + std::string(bJSON::kMaxKeyBytes, 'k') + "#12=1;}"},
    };
    for (const Case& c : cases) {
        // The fill runs `length` bytes from the string's (or the fraction's) start.
        const size_t start = c.head.size() - (c.fill == '1' ? 2 : 0);
        const RepeatedText huge(c.head, c.fill, start + length, c.tail);
        ASSERT_NE(huge.text(), nullptr) << c.head;
        zRecord r;
        EXPECT_EQ(bJSON::RecordFromUTF8(r, huge.text()), c.ok) << c.head;
        std::string read;
        describe(read, r);
        EXPECT_EQ(read, c.read) << c.head;
    }
}

// --- round trips against Python's json module -------------------------------

// Builds each document with json.dumps, and checks that what we write back
// loads as the value our record mapping implies.
const char kRoundTripScript[] = R"PY(
import json, struct, sys

def member(v):
    if isinstance(v, bool): return v
    if v is None: return "null"
    if isinstance(v, int) and v >= 0: return v
    if isinstance(v, (int, float)): return json.dumps(v)
    if v and all(c in "0123456789" for c in v) and (v == "0" or v[0] != "0"): return int(v)
    if v.lower() in ("true", "false"): return v.lower() == "true"
    return v

def element(v):
    if isinstance(v, bool): return "true" if v else "false"
    if v is None: return "null"
    if isinstance(v, int):
        return v
    if isinstance(v, float):
        return float("%g" % struct.unpack("f", struct.pack("f", v))[0])
    return v

def empty(v): return isinstance(v, (dict, list)) and not v

def obj(d):
    out = {}
    for k, v in d.items():
        if isinstance(v, dict):
            if v: out[k] = obj(v)
        elif isinstance(v, list):
            if v: out[k] = arr(v)
        else: out[k] = member(v)
    return out if out else []

def arr(a):
    out = []
    for v in a:
        if isinstance(v, dict):
            if v: out.append(obj(v))
        elif isinstance(v, list):
            if v: out.append(arr(v))
        else: out.append(element(v))
    return out

mode = sys.argv[1]
docs = eval(open(sys.argv[2], encoding="utf-8").read())
if mode == "make":
    for i, (d, ascii) in enumerate(docs):
        open("%s/in%d.json" % (sys.argv[3], i), "w", encoding="utf-8").write(json.dumps(d, ensure_ascii=ascii))
else:
    bad = 0
    for i, (d, ascii) in enumerate(docs):
        text = open("%s/out%d.json" % (sys.argv[3], i), encoding="ascii").read()
        try:
            got = json.loads(text)
        except ValueError as e:
            bad += 1
            print("document %d: %s in %s" % (i, e, text[:300]))
            continue
        want = obj(d) if isinstance(d, dict) else arr(d)
        if got != want:
            bad += 1
            print("document %d: got %r want %r (text %s)" % (i, got, want, text))
    sys.exit(1 if bad else 0)
)PY";

const char kDocuments[] = R"PY([
 ({"quote": "say \"hi\"", "slash": "a/b\\c", "ctl": "\b\f\n\r\t\x01\x1f"}, True),
 ({"latin": "caf\u00e9", "euro": "\u20ac", "smile": "\U0001F600 \U0010FFFF"}, True),
 ({"latin": "caf\u00e9", "euro": "\u20ac", "smile": "\U0001F600 \U0010FFFF"}, False),
 ({"big": 123456789012345678901234567890, "neg": -7, "frac": 0.1, "exp": 1e-300, "zero": 0}, True),
 ([0, -2147483648, 2147483647, 9007199254740993, -9223372036854775808, 0.5, -1.25, 3.4e38], True),
 ({"e": {}, "a": [], "nested": {"deeper": {"x": [[], {}, [1, [2, [3]]]]}}, "s": "1"}, True),
 ([{"id": "a", "n": "007"}, {"id": "b", "t": "True"}, [], "", "\u0000"[1:]], True),
 ([True, False, None, "true", "null"], True),
 ({"\u00fc\u00f1\u00ee": "keys too", "with space": " ", "emoji\U0001F600": "k"}, False),
 ([["x" * 1000, "y"], {"long": "z" * 100000}], True),
])PY";

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(bJSONRoundTrip, AwkwardDocumentsAgreeWithPython) {
    char tmpl[] = "/tmp/bjson_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    std::ofstream(dir / "check.py") << kRoundTripScript;
    std::ofstream(dir / "docs.py") << kDocuments;
    const std::string run = "python3 '" + (dir / "check.py").string() + "' ";
    const std::string args = " '" + (dir / "docs.py").string() + "' '" + dir.string() + "'";
    ASSERT_EQ(std::system((run + "make" + args).c_str()), 0) << "python3 is needed for this test";
    int count = 0;
    for (; std::filesystem::exists(dir / ("in" + std::to_string(count) + ".json")); ++count) {
        const std::string in = read_all(dir / ("in" + std::to_string(count) + ".json"));
        zRecord r;
        ASSERT_TRUE(bJSON::RecordFromUTF8(r, in.c_str())) << in.substr(0, 200);
        std::ofstream(dir / ("out" + std::to_string(count) + ".json"), std::ios::binary) << to_json(r);
    }
    EXPECT_EQ(count, 10);
    EXPECT_EQ(std::system((run + "check" + args).c_str()), 0);
    std::filesystem::remove_all(dir);
}

} // namespace
