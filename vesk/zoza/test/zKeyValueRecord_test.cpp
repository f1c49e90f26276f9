// Text key-value settings: typed text forms, record form and locking.
#include "zCriticalRW.h"
#include "zKeyValueRecord.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zBuffer.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class Env : public testing::Environment {
public:
    void SetUp() override {
        zCriticalRW::Startup();
        zVariable::Startup();
        zStringID::Startup();
    }
    void TearDown() override {
        zStringID::Shutdown();
        zVariable::Shutdown();
        zCriticalRW::Shutdown();
    }
};
const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Env);

std::string Text(const zKeyValueRecord& kv, const char* key) {
    zString out;
    const char* text = kv.AsCString(key, out, "<absent>");
    return text ? text : "<null>";
}

std::string Tag(const zRecord& record) {
    const char* tag = record.AsCString(zRecord::kXMLTagID, nullptr);
    return tag ? tag : "";
}

// The (name, value) texts of a "KeyValuePairs" element, in child order.
std::vector<std::pair<std::string, std::string>> Pairs(const zRecord& element) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (zRecord* child : element.ChildList()) {
        EXPECT_EQ(Tag(*child), "KeyValuePair");
        pairs.emplace_back(child->AsCString("KeyName", "?"), child->AsCString("KeyValue", "?"));
    }
    return pairs;
}

TEST(KeyValueRecord, TypedSettersWriteFixedTextsThatReadBack) {
    zKeyValueRecord kv;
    kv.SetBool("yes", true);
    kv.SetBool("no", false);
    kv.SetInt32("int", -42);
    kv.SetUInt32("uint", 4000000000u);
    kv.SetDouble("double", 0.1);
    kv.SetRect("rect", zRect(1, -2, 300, 4));
    kv.SetPoint("point", zPoint(-5, 6));
    kv.SetColor("opaque", zColor(10, 20, 30, 255));
    kv.SetColor("clear", zColor(10, 20, 30, 0));
    kv.SetFloatPoint("fpoint", zFloatPoint(1.5f, -2.25f));
    const std::pair<const char*, const char*> texts[] = {
        {"yes", "1"},
        {"no", "0"},
        {"int", "-42"},
        {"uint", "4000000000"},
        {"double", "0.100000000000000"},
        {"rect", "1,-2,300,4"},
        {"point", "-5,6"},
        {"opaque", "10,20,30"},
        {"clear", "10,20,30,0"},
        {"fpoint", "1.500000,-2.250000"},
    };
    for (const auto& [key, text] : texts)
        EXPECT_EQ(Text(kv, key), text) << key;
    EXPECT_EQ(kv.Count(), 10);

    EXPECT_TRUE(kv.AsBool("yes", false));
    EXPECT_FALSE(kv.AsBool("no", true));
    EXPECT_EQ(kv.AsInt32("int", 0), -42);
    EXPECT_EQ(kv.AsUInt32("uint", 0), 4000000000u);
    EXPECT_DOUBLE_EQ(kv.AsDouble("double", 0), 0.1);
    EXPECT_EQ(kv.AsRect("rect", zRect()), zRect(1, -2, 300, 4));
    EXPECT_EQ(kv.AsPoint("point", zPoint()), zPoint(-5, 6));
    EXPECT_EQ(kv.AsColor("opaque", zColor(0, 0, 0, 0)), zColor(10, 20, 30, 255));
    EXPECT_EQ(kv.AsColor("clear", zColor()), zColor(10, 20, 30, 0));
    EXPECT_EQ(kv.AsFloatPoint("fpoint", zFloatPoint()), zFloatPoint(1.5f, -2.25f));
}

TEST(KeyValueRecord, NumberReadersTellAbsentEmptyAndForeignTextsApart) {
    struct Case {
        const char* text; // null: the key is absent
        bool asBool;      // default true
        int asInt;        // default 77
        unsigned asUInt;  // default 99
        double asDouble;  // default 2.5
    };
    const Case cases[] = {
        {nullptr, true, 77, 99, 2.5},
        {"", true, 0, 99, 2.5},
        {"abc", true, 0, 99, 0},
        {"0", false, 0, 0, 0},
        {"7xyz", true, 7, 7, 7},
        {" 12", true, 12, 12, 12},
        {"-1", true, -1, UINT_MAX, -1},
        {"65536", true, 65536, 65536, 65536},
        {"99999999999", true, INT_MAX, UINT_MAX, 99999999999.0},
        {"1.9", true, 1, 1, 1.9},
    };
    for (const Case& c : cases) {
        zKeyValueRecord kv;
        if (c.text) kv.SetCString("k", c.text);
        const char* label = c.text ? c.text : "absent";
        EXPECT_EQ(kv.AsBool("k", true), c.asBool) << label;
        EXPECT_EQ(kv.AsInt32("k", 77), c.asInt) << label;
        EXPECT_EQ(kv.AsUInt32("k", 99), c.asUInt) << label;
        EXPECT_DOUBLE_EQ(kv.AsDouble("k", 2.5), c.asDouble) << label;
    }
}

TEST(KeyValueRecord, CompositeReadersNeedEveryNumber) {
    const zRect defRect(9, 9, 9, 9);
    const zPoint defPoint(9, 9);
    const zColor defColor(9, 9, 9, 9);
    const zFloatPoint defFloat(9, 9);
    struct Case {
        const char* text;
        zRect rect;
        zPoint point;
        zColor color;
        zFloatPoint fpoint;
    };
    const Case cases[] = {
        {"1,2", defRect, zPoint(1, 2), defColor, zFloatPoint(1, 2)},
        {"1,2,3", defRect, zPoint(1, 2), zColor(1, 2, 3, 255), zFloatPoint(1, 2)},
        {"1, 2,3,4", zRect(1, 2, 3, 4), zPoint(1, 2), zColor(1, 2, 3, 4), zFloatPoint(1, 2)},
        {"1 ,2,3,4", defRect, defPoint, defColor, defFloat},
        {"5", defRect, defPoint, defColor, defFloat},
        {"", defRect, defPoint, defColor, defFloat},
        {"x,1,2,3", defRect, defPoint, defColor, defFloat},
        {"0.5,-1.25", defRect, defPoint, defColor, zFloatPoint(0.5f, -1.25f)},
    };
    for (const Case& c : cases) {
        zKeyValueRecord kv;
        kv.SetCString("k", c.text);
        EXPECT_EQ(kv.AsRect("k", defRect), c.rect) << c.text;
        EXPECT_EQ(kv.AsPoint("k", defPoint), c.point) << c.text;
        EXPECT_EQ(kv.AsColor("k", defColor), c.color) << c.text;
        EXPECT_EQ(kv.AsFloatPoint("k", defFloat), c.fpoint) << c.text;
    }
    zKeyValueRecord empty;
    EXPECT_EQ(empty.AsRect("k", defRect), defRect);
    EXPECT_EQ(empty.AsColor("k", defColor), defColor);
}

TEST(KeyValueRecord, KeepsUniqueCaseSensitiveKeys) {
    zKeyValueRecord kv;
    kv.SetCString("Key", "one");
    kv.SetCString("key", "two");
    kv.SetCString("Key", "three");
    kv.SetCString("nothing", nullptr);
    kv.SetCString(nullptr, "ignored");
    EXPECT_EQ(kv.Count(), 3);
    EXPECT_EQ(Text(kv, "Key"), "three");
    EXPECT_EQ(kv.GetStringLength("Key"), 5u);
    EXPECT_EQ(kv.GetStringLength("missing"), 0u);
    EXPECT_TRUE(kv.HasKey("nothing"));
    EXPECT_EQ(Text(kv, "nothing"), "");
    EXPECT_FALSE(kv.HasKey("KEY"));
    EXPECT_FALSE(kv.HasKey(nullptr));

    // Absent: out gets the default and the default pointer itself comes back.
    zString out("before");
    const char* def = "fallback";
    EXPECT_EQ(kv.AsCString("missing", out, def), def);
    EXPECT_STREQ(out.Str(), "fallback");
    EXPECT_EQ(kv.AsCString("missing", out, nullptr), nullptr);
    EXPECT_STREQ(out.Str(), "");
    const char* present = kv.AsCString("key", out, def);
    EXPECT_EQ(present, out.Str());
    EXPECT_STREQ(out.Str(), "two");

    kv.MakeEmpty();
    EXPECT_EQ(kv.Count(), 0);
    EXPECT_FALSE(kv.HasKey("key"));
}

TEST(KeyValueRecord, WritesPairsInByteOrderIntoOneElement) {
    zKeyValueRecord kv;
    kv.SetCString("a", "lower");
    kv.SetCString("B", "upper");
    kv.SetInt32("C", 3);

    zRecord root("settings");
    root.AddChild(new zRecord("other"));
    ASSERT_EQ(kv.Write(root, false), 0);
    ASSERT_EQ(root.ChildCount(), 2);
    zRecord* element = root.Child(1);
    EXPECT_EQ(Tag(*element), "KeyValuePairs");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"B", "upper"}, {"C", "3"}, {"a", "lower"}};
    EXPECT_EQ(Pairs(*element), expected);

    // Writing again replaces the element's pairs in place.
    kv.SetCString("a", "changed");
    ASSERT_EQ(kv.Write(root, false), 0);
    ASSERT_EQ(root.ChildCount(), 2);
    EXPECT_EQ(root.Child(1)->ChildCount(), 3);
    EXPECT_EQ(Pairs(*root.Child(1)).back().second, "changed");

    // Appending always adds another.
    ASSERT_EQ(kv.Write(root, true), 0);
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(Pairs(*root.Child(2)).size(), 3u);

    // An element deeper down, or the record itself, is found and reused.
    zRecord nested("settings");
    zRecord* group = new zRecord("group");
    group->AddChild(new zRecord("KeyValuePairs"));
    nested.AddChild(group);
    ASSERT_EQ(kv.Write(nested, false), 0);
    EXPECT_EQ(nested.ChildCount(), 1);
    EXPECT_EQ(Pairs(*group->Child(0)).size(), 3u);
    zRecord self("KeyValuePairs");
    ASSERT_EQ(kv.Write(self, false), 0);
    EXPECT_EQ(Pairs(self).size(), 3u);
}

// The preferences file writes records with attributes and indentation and reads
// every attribute back with a type inferred from its text.
zRecord ThroughPreferencesText(const zRecord& record) {
    zBuffer text;
    EXPECT_EQ(zXML::RecordToBuffer(text, record, zXML::kAttributes | zXML::kIndent, false, true), 0);
    zRecord back;
    EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &back, reinterpret_cast<const char*>(text.GetData()),
                                int(text.GetSize())),
              0);
    return back;
}

TEST(KeyValueRecord, TextsComeBackUnchangedThroughThePreferencesFile) {
    // Numbers and colours as the XML reader would type them, and texts that
    // begin with the mark the record form uses for those.
    const char* const texts[] = {"0042",   "0.123456789", "1.50",  "#FF0000", "-0",    "+5",     "12",
                                 "-1.5",   "3,4",         "1,2,3", "plain",   "",      "'",      "'0042",
                                 "''0042", "'abc",        "007",   "1e5",     "00:11", "0,0,9,9"};
    zKeyValueRecord kv;
    for (const char* text : texts)
        kv.SetCString((std::string("k") + text).c_str(), text);
    kv.SetCString("0099", "key that looks like a number");
    kv.SetDouble("precise", 0.1234567890123);

    zRecord prefs("prefs");
    ASSERT_EQ(kv.Write(prefs, false), 0);
    const zRecord back = ThroughPreferencesText(prefs);
    zKeyValueRecord read;
    ASSERT_EQ(read.Read(back, 0), 0);
    EXPECT_EQ(read.Count(), kv.Count());
    for (const char* text : texts)
        EXPECT_EQ(Text(read, (std::string("k") + text).c_str()), text);
    EXPECT_EQ(Text(read, "0099"), "key that looks like a number");
    EXPECT_DOUBLE_EQ(read.AsDouble("precise", 0), 0.1234567890123);

    // Texts that come back as they are keep the form that the pairs always had.
    const zRecord* element = prefs.Child(0);
    ASSERT_NE(element, nullptr);
    const std::vector<std::pair<std::string, std::string>> pairs = Pairs(*element);
    auto stored = [&pairs](const std::string& key) {
        for (const auto& pair : pairs)
            if (pair.first == key) return pair.second;
        return std::string("<absent>");
    };
    EXPECT_EQ(stored("kplain"), "plain");
    EXPECT_EQ(stored("k12"), "12");
    EXPECT_EQ(stored("k'abc"), "'abc");
    EXPECT_EQ(stored("k0042"), "'0042");
    EXPECT_EQ(stored("'0099"), "key that looks like a number");
}

TEST(KeyValueRecord, PreferencesWrittenBeforeTheMarkReadAsTheyDid) {
    const char* const file = "<prefs><KeyValuePairs>"
                             "<KeyValuePair KeyName=\"a\" KeyValue=\"'abc\"/>"
                             "<KeyValuePair KeyName=\"b\" KeyValue=\"12\"/>"
                             "<KeyValuePair KeyName=\"c\" KeyValue=\"'\"/>"
                             "<KeyValuePair KeyName=\"d\" KeyValue=\"two words\"/>"
                             "</KeyValuePairs></prefs>";
    zRecord prefs;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &prefs, file), 0);
    zKeyValueRecord read;
    ASSERT_EQ(read.Read(prefs, 0), 0);
    EXPECT_EQ(Text(read, "a"), "'abc");
    EXPECT_EQ(read.AsInt32("b", 0), 12);
    EXPECT_EQ(Text(read, "c"), "'");
    EXPECT_EQ(Text(read, "d"), "two words");
}

TEST(KeyValueRecord, ReadsTheChosenElementAndStopsAtAForeignChild) {
    zKeyValueRecord first, second;
    first.SetCString("x", "1");
    first.SetCString("y", "2");
    second.SetCString("z", "3");
    zRecord root("settings");
    first.Write(root, true);
    second.Write(root, true);

    zKeyValueRecord kv;
    kv.SetCString("stale", "gone");
    ASSERT_EQ(kv.Read(root, 0), 0);
    EXPECT_EQ(kv.Count(), 2);
    EXPECT_EQ(Text(kv, "y"), "2");
    EXPECT_FALSE(kv.HasKey("stale"));
    ASSERT_EQ(kv.Read(root, 1), 0);
    EXPECT_EQ(kv.Count(), 1);
    EXPECT_EQ(Text(kv, "z"), "3");
    EXPECT_EQ(kv.Read(root, 2), -1);
    EXPECT_EQ(kv.Count(), 0);

    // A foreign child ends the reading; what came before it stays.
    zRecord* element = root.Child(0);
    element->AddChild(new zRecord("Intruder"), 1);
    kv.SetCString("stale", "gone");
    EXPECT_EQ(kv.Read(root, 0), -1);
    EXPECT_EQ(kv.Count(), 1);
    EXPECT_EQ(Text(kv, "x"), "1");

    // Values that are not texts are read as their text form.
    zRecord typed("KeyValuePairs");
    zRecord* pair = new zRecord("KeyValuePair");
    pair->SetCString("KeyName", "n");
    pair->SetInt32("KeyValue", 12);
    typed.AddChild(pair);
    ASSERT_EQ(kv.Read(typed, 0), 0);
    EXPECT_EQ(kv.AsInt32("n", 0), 12);

    zRecord none("settings");
    EXPECT_EQ(kv.Read(none, 0), -1);
    EXPECT_EQ(kv.Count(), 0);
}

TEST(KeyValueRecord, CopyReplacesTheDestination) {
    zKeyValueRecord src, dst;
    src.SetCString("a", "1");
    src.SetColor("c", zColor(1, 2, 3, 4));
    dst.SetCString("old", "x");
    dst.SetCString("a", "other");
    zKeyValueRecord::Copy(src, dst);
    EXPECT_EQ(dst.Count(), 2);
    EXPECT_EQ(Text(dst, "a"), "1");
    EXPECT_EQ(dst.AsColor("c", zColor()), zColor(1, 2, 3, 4));
    EXPECT_FALSE(dst.HasKey("old"));
    zKeyValueRecord::Copy(src, src);
    EXPECT_EQ(src.Count(), 2);
}

TEST(KeyValueRecord, ManyThreadsShareOneMap) {
    zKeyValueRecord kv;
    constexpr int kThreads = 4;
    constexpr int kKeys = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&kv, t] {
            zString key;
            for (int i = 0; i < kKeys; ++i) {
                key.sprintf("t%d-%d", t, i);
                kv.SetInt32(key, i);
                kv.SetInt32("shared", i);
                (void)kv.AsInt32("shared", -1);
                (void)kv.Count();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(kv.Count(), kThreads * kKeys + 1);
    zString key;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; i += 97)
            EXPECT_EQ(kv.AsInt32(key.sprintf("t%d-%d", t, i), -1), i);
}

} // namespace
