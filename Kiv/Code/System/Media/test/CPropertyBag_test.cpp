#include "Media/CPropertyBag.h"

#include "CByteArray.h"
#include "CDictionary.h"
#include "CString.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

static_assert(std::endian::native == std::endian::little, "the expected layouts below are little-endian");

namespace {

using Bytes = std::vector<unsigned char>;

// A plain object carrying a bag, as media properties and filters do.
class Bag : public CObject, public IProperties {
public:
    Bag() : CObject(FourCharCode("bag ")) {}
    explicit Bag(const IProperties* other) : CObject(FourCharCode("bag ")), IProperties(other) {}
};

std::vector<std::string> Names(const IProperties& bag) {
    std::vector<std::string> names;
    for (int i = 0; i < bag.GetPropertyCount(); ++i) {
        RObject<CString> name(bag.GetPropertyName(i));
        names.push_back(name != nullptr ? name->GetChars() : "<null>");
    }
    return names;
}

Bytes Stored(const IProperties& bag, const char* key) {
    RObject<CByteArray> value(bag.GetProperty(key));
    if (value == nullptr || value->length == 0) return {};
    const unsigned char* data = value->GetData();
    return Bytes(data, data + value->length);
}

std::string Text(CString* text) {
    RObject<CString> holder(text);
    return text != nullptr ? text->GetChars() : "<null>";
}

TEST(PropertyBag, KeysKeepInsertionOrderReplaceInPlaceAndShiftOnRemoval) {
    RObject<Bag> bag(new Bag());
    EXPECT_EQ(bag->GetPropertyCount(), 0);
    EXPECT_EQ(bag->GetProperties(), nullptr);

    ASSERT_EQ(bag->SetProperty("a", 1), 0);
    ASSERT_EQ(bag->SetProperty("b", 2), 0);
    ASSERT_EQ(bag->SetProperty("c", 3), 0);
    ASSERT_EQ(bag->SetProperty("b", 20), 0);
    EXPECT_EQ(Names(*bag), (std::vector<std::string>{"a", "b", "c"}));
    int value = 0;
    EXPECT_EQ(bag->GetProperty("b", value), 4);
    EXPECT_EQ(value, 20);

    EXPECT_EQ(bag->RemoveProperty("a"), 0);
    EXPECT_EQ(bag->RemoveProperty("absent"), 0);
    EXPECT_EQ(Names(*bag), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(bag->GetPropertyName(-1), nullptr);
    EXPECT_EQ(bag->GetPropertyName(2), nullptr);

    // Clearing empties the one dictionary that holders already see.
    RObject<CDictionary<CString, CByteArray>> dictionary(bag->GetProperties());
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->GetCount(), 2);
    bag->ClearProperties();
    EXPECT_EQ(bag->GetPropertyCount(), 0);
    EXPECT_EQ(dictionary->GetCount(), 0);
    RObject<CDictionary<CString, CByteArray>> again(bag->GetProperties());
    EXPECT_EQ(again, dictionary);
    EXPECT_EQ(bag->GetProperty("b"), nullptr);
}

TEST(PropertyBag, ByteReadsAnswerSizeQueriesAndRefuseShortBuffers) {
    RObject<Bag> bag(new Bag());
    unsigned char buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(bag->GetProperty("k", 8, buffer), 0); // no dictionary yet

    const unsigned char five[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(bag->SetProperty("k", 5, five), 0);
    EXPECT_EQ(bag->GetProperty("k", 0, nullptr), 5);
    EXPECT_EQ(bag->GetProperty("k", 4, buffer), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(Bytes(buffer, buffer + 8), Bytes(8, 0xEE));
    EXPECT_EQ(bag->GetProperty("k", 5, buffer), 5);
    EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(five, five + 5));
    buffer[0] = 0xEE;
    EXPECT_EQ(bag->GetProperty("k", 8, buffer), 5);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[5], 0xEE); // only the stored length is written
    EXPECT_EQ(bag->GetProperty("absent", 8, buffer), 0);
    EXPECT_EQ(buffer[5], 0xEE);

    // The bag keeps its own copy of the bytes.
    unsigned char source[] = {9, 9};
    ASSERT_EQ(bag->SetProperty("copy", 2, source), 0);
    source[0] = 0;
    EXPECT_EQ(Stored(*bag, "copy"), (Bytes{9, 9}));

    // An empty value is present, with length 0.
    ASSERT_EQ(bag->SetProperty("empty", 0, nullptr), 0);
    RObject<CByteArray> empty(bag->GetProperty("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(bag->GetProperty("empty", 0, nullptr), 0);
}

TEST(PropertyBag, TypedValuesAreStoredInTheirFixedLayouts) {
    struct Case {
        const char* kind;
        std::function<int(IProperties&)> set;
        Bytes expected;
    };
    const Case cases[] = {
        {"bool true", [](IProperties& p) { return p.SetProperty("k", true); }, {0x01}},
        {"bool false", [](IProperties& p) { return p.SetProperty("k", false); }, {0x00}},
        {"byte", [](IProperties& p) { return p.SetProperty("k", static_cast<unsigned char>(0xAB)); }, {0xAB}},
        {"16-bit",
         [](IProperties& p) { return p.SetProperty("k", static_cast<uint16_t>(0x1234)); },
         {0x34, 0x12}},
        {"32-bit one", [](IProperties& p) { return p.SetProperty("k", 1); }, {0x01, 0x00, 0x00, 0x00}},
        {"32-bit negative", [](IProperties& p) { return p.SetProperty("k", -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"unsigned 32-bit",
         [](IProperties& p) { return p.SetProperty("k", 0xA1B2C3D4u); },
         {0xD4, 0xC3, 0xB2, 0xA1}},
        {"64-bit",
         [](IProperties& p) { return p.SetProperty("k", 0x0102030405060708LL); },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"four-character code",
         [](IProperties& p) { return p.SetFourProperty("k", FourCharCode("avc1")); },
         {0x61, 0x76, 0x63, 0x31}},
        {"text",
         [](IProperties& p) {
             RObject<CString> text(new CString("h\xC3\xA9"));
             return p.SetProperty<CString*>("k", text);
         },
         {0x68, 0xC3, 0xA9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RObject<Bag> bag(new Bag());
        ASSERT_EQ(c.set(*bag), 0);
        EXPECT_EQ(Stored(*bag, "k"), c.expected);
    }

    // And back.
    RObject<Bag> bag(new Bag());
    bag->SetProperty("b", true);
    bag->SetProperty("s", static_cast<int16_t>(-300));
    bag->SetProperty("l", -5000000000LL);
    bag->SetFourProperty("f", FourCharCode("avc1"));
    bool flag = false;
    int16_t small = 0;
    long long large = 0;
    unsigned int code = 0;
    EXPECT_EQ(bag->GetProperty("b", flag), 1);
    EXPECT_EQ(bag->GetProperty("s", small), 2);
    EXPECT_EQ(bag->GetProperty("l", large), 8);
    EXPECT_EQ(bag->GetFourProperty("f", code), 4);
    EXPECT_TRUE(flag);
    EXPECT_EQ(small, -300);
    EXPECT_EQ(large, -5000000000LL);
    EXPECT_EQ(code, FourCharCode("avc1"));
}

TEST(PropertyBag, TypedReadsOfAbsentShorterAndLongerValues) {
    RObject<Bag> bag(new Bag());
    const unsigned char one[] = {0x05};
    const unsigned char two[] = {'a', 'b'};
    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char nonzero[] = {0x02};
    bag->SetProperty("one", 1, one);
    bag->SetProperty("two", 2, two);
    bag->SetProperty("eight", 8, eight);
    bag->SetProperty("nonzero", 1, nonzero);

    // Absent: untouched, not an error.
    int number = 77;
    bool flag = true;
    unsigned int code = FourCharCode("keep");
    EXPECT_EQ(bag->GetProperty("absent", number), 0);
    EXPECT_EQ(bag->GetProperty("absent", flag), 0);
    EXPECT_EQ(bag->GetFourProperty("absent", code), 0);
    EXPECT_EQ(number, 77);
    EXPECT_TRUE(flag);
    EXPECT_EQ(code, FourCharCode("keep"));

    // Shorter: the low-order bytes, nothing left over from before.
    number = -1;
    EXPECT_EQ(bag->GetProperty("one", number), 1);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(bag->GetFourProperty("two", code), 2);
    EXPECT_EQ(code, 0x61620000u);

    // Longer: refused, untouched.
    number = 77;
    code = FourCharCode("keep");
    EXPECT_EQ(bag->GetProperty("eight", number), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bag->GetFourProperty("eight", code), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(code, FourCharCode("keep"));

    // Any byte but 0 is true.
    flag = false;
    EXPECT_EQ(bag->GetProperty("nonzero", flag), 1);
    EXPECT_TRUE(flag);
}

TEST(PropertyBag, TextReadsBackEmptyOrNullAsStored) {
    RObject<Bag> bag(new Bag());
    RObject<CString> empty(new CString(""));
    ASSERT_EQ(bag->SetProperty<CString*>("empty", empty), 0);
    CString* text = nullptr;
    EXPECT_EQ(bag->GetProperty("empty", text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Text(text), "");

    // A null string stores the key without a value.
    ASSERT_EQ(bag->SetProperty<CString*>("none", nullptr), 0);
    EXPECT_EQ(bag->GetPropertyCount(), 2);
    EXPECT_EQ(bag->GetProperty("none"), nullptr);
    text = new CString("stale");
    RObject<CString> stale(text);
    EXPECT_EQ(bag->GetProperty("none", text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(bag->GetProperty("none", 0, nullptr), 0);
    EXPECT_EQ(bag->GetProperty("absent", text), 0);
    EXPECT_EQ(text, nullptr);

    RObject<CString> unicode(new CString("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93"));
    ASSERT_EQ(bag->SetProperty<CString*>("u", unicode), 0);
    EXPECT_EQ(bag->GetProperty("u", 0, nullptr), 11);
    EXPECT_EQ(bag->GetProperty("u", text), 0);
    EXPECT_EQ(Text(text), "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93");
}

TEST(PropertyBag, ByteArraysAreSharedByReferenceAcrossBags) {
    const unsigned char bytes[] = {1, 2, 3};
    RObject<CByteArray> array(new CByteArray(bytes, 3));
    {
        RObject<Bag> bag(new Bag());
        ASSERT_EQ(bag->SetProperty("a", static_cast<CByteArray*>(array)), 0);
        EXPECT_EQ(array->GetReferenceCount(), 2);

        CByteArray* out = nullptr;
        EXPECT_EQ(bag->GetProperty("a", out), 3);
        EXPECT_EQ(out, static_cast<CByteArray*>(array));
        ReleaseReference(out);

        RObject<Bag> copy(new Bag(bag));
        EXPECT_EQ(array->GetReferenceCount(), 3);
        array->GetData()[0] = 42;
        EXPECT_EQ(Stored(*copy, "a"), (Bytes{42, 2, 3}));

        // Replacing gives the old value's reference back.
        ASSERT_EQ(copy->SetProperty("a", 1), 0);
        EXPECT_EQ(array->GetReferenceCount(), 2);
    }
    EXPECT_EQ(array->GetReferenceCount(), 1);
}

TEST(PropertyBag, CopyingDropsNullValuesWhileSetPropertiesKeepsThem) {
    RObject<Bag> source(new Bag());
    source->SetProperty("a", 1);
    source->SetProperty("none", static_cast<CByteArray*>(nullptr));
    source->SetProperty("b", 2);

    RObject<Bag> copy(new Bag(source));
    EXPECT_EQ(Names(*copy), (std::vector<std::string>{"a", "b"}));

    RObject<Bag> target(new Bag());
    target->SetProperty("b", 9);
    target->SetProperty("z", 3);
    EXPECT_EQ(target->SetProperties(source), 0);
    EXPECT_EQ(Names(*target), (std::vector<std::string>{"b", "z", "a", "none"}));
    int value = 0;
    target->GetProperty("b", value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(target->GetProperty("none"), nullptr);

    // From itself, from nothing, from an empty bag: nothing changes.
    EXPECT_EQ(target->SetProperties(target), 0);
    EXPECT_EQ(target->SetProperties(nullptr), 0);
    RObject<Bag> empty(new Bag());
    EXPECT_EQ(target->SetProperties(empty), 0);
    EXPECT_EQ(Names(*target), (std::vector<std::string>{"b", "z", "a", "none"}));

    RObject<Bag> fromNothing(new Bag(nullptr));
    EXPECT_EQ(fromNothing->GetProperties(), nullptr);
    RObject<Bag> fromOnlyNulls(new Bag(source));
    fromOnlyNulls->ClearProperties();
    fromOnlyNulls->SetProperty("n", static_cast<CByteArray*>(nullptr));
    RObject<Bag> copyOfNulls(new Bag(fromOnlyNulls));
    EXPECT_EQ(copyOfNulls->GetPropertyCount(), 0);
}

TEST(PropertyBag, BadArgumentsAreRefusedAndStoreNothing) {
    RObject<Bag> bag(new Bag());
    const unsigned char bytes[] = {1, 2, 3};
    RObject<CByteArray> array(new CByteArray(bytes, 3));
    EXPECT_EQ(bag->SetProperty(nullptr, 3, bytes), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(bag->SetProperty("k", -1, bytes), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bag->SetProperty("k", 3, nullptr), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(bag->SetProperty(static_cast<const char*>(nullptr), static_cast<CByteArray*>(array)),
              RESULT_ARGUMENT_NULL);
    EXPECT_EQ(bag->SetProperty(static_cast<CString*>(nullptr), static_cast<CByteArray*>(array)),
              RESULT_ARGUMENT_NULL);
    EXPECT_EQ(bag->SetFourProperty(nullptr, 1), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(bag->GetPropertyCount(), 0);
    EXPECT_EQ(array->GetReferenceCount(), 1);

    bag->SetProperty("k", 1);
    unsigned char buffer[4] = {};
    EXPECT_EQ(bag->GetProperty(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(bag->GetProperty(static_cast<CString*>(nullptr)), nullptr);
    EXPECT_EQ(bag->GetProperty(nullptr, 4, buffer), 0);
    EXPECT_EQ(bag->RemoveProperty(nullptr), 0);
    EXPECT_EQ(bag->GetPropertyCount(), 1);
    RObject<CString> key(new CString("k"));
    RObject<CByteArray> byName(bag->GetProperty(key));
    EXPECT_NE(byName, nullptr);
}

// --- accessor tables ---

int FailingGetter(const IProperties*, const char*, CString*& text) {
    text = new CString("partial");
    return RESULT_ERROR;
}

class Described : public CObject, public IProperties {
public:
    Described() : CObject(FourCharCode("desc")) {}
    const PropertyAccessor* GetPropertyAccessors() const override { return table; }

    static const PropertyAccessor table[];
};

const PropertyAccessor Described::table[] = {
    {"flag", "Flag", IProperties::GetBool},
    {"byte", "Byte", IProperties::GetByte},
    {"short", "Short", IProperties::GetUInt16},
    {"word", "Word", IProperties::GetUInt32, nullptr, 7},
    {"text", "Text", IProperties::GetString},
    {"failing", "Failing", FailingGetter},
    {"silent", "Silent", nullptr},
    {nullptr, nullptr, nullptr},
};

TEST(PropertyAccessors, ValuesAreRenderedByTheRowGetters) {
    RObject<Described> bag(new Described());
    // Absent keys with a row show the getters' zero.
    EXPECT_EQ(Text(bag->GetPropertyValue("flag")), "false");
    EXPECT_EQ(Text(bag->GetPropertyValue("word")), "0");
    EXPECT_EQ(bag->GetPropertyValue("text"), nullptr);

    bag->SetProperty("flag", true);
    bag->SetProperty("byte", static_cast<unsigned char>(200));
    bag->SetProperty("short", static_cast<uint16_t>(65535));
    bag->SetProperty("word", 0xFFFFFFFFu);
    RObject<CString> text(new CString("hello"));
    bag->SetProperty<CString*>("text", text);
    const struct {
        const char* key;
        const char* shown;
    } cases[] = {
        {"flag", "true"},  {"byte", "200"},        {"short", "65535"},    {"word", "4294967295"},
        {"text", "hello"}, {"failing", "(error)"}, {"unknown", "(null)"}, {"silent", "<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Text(bag->GetPropertyValue(c.key)), c.shown);
    }

    // A value too wide for its getter is an error, not a misreading.
    const unsigned char two[] = {1, 0};
    bag->SetProperty("flag", 2, two);
    EXPECT_EQ(Text(bag->GetPropertyValue("flag")), "(error)");

    EXPECT_STREQ(bag->GetPropertyDescription("word"), "Word");
    const char* unknown = "unknown";
    EXPECT_EQ(bag->GetPropertyDescription(unknown), unknown);
    EXPECT_EQ(bag->GetPropertyType("word"), 7);
    EXPECT_EQ(bag->GetPropertyType("flag"), 0);
    EXPECT_EQ(bag->GetPropertyType(unknown), 0);
    EXPECT_EQ(bag->GetPropertyAccessor("text"), &Described::table[4]);
    EXPECT_EQ(bag->GetPropertyAccessor("tex"), nullptr);
    EXPECT_EQ(bag->GetPropertyAccessor(nullptr), nullptr);
}

TEST(PropertyAccessors, WithoutATableEveryKeyIsUndescribed) {
    RObject<Bag> bag(new Bag());
    bag->SetProperty("flag", true);
    const char* key = "flag";
    EXPECT_EQ(Text(bag->GetPropertyValue(key)), "(null)");
    EXPECT_EQ(bag->GetPropertyDescription(key), key);
    EXPECT_EQ(bag->GetPropertyAccessor(key), nullptr);
    EXPECT_EQ(Text(bag->GetPropertyValue(nullptr)), "(null)");

    CString* text = nullptr;
    EXPECT_EQ(IProperties::GetBool(nullptr, key, text), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(text, nullptr);
}

// --- keys kept in members ---

class Writer : public CObject, public IProperties {
public:
    Writer() : CObject(FourCharCode("wrtr")) {}

    using IProperties::GetProperty;
    using IProperties::SetProperty;

    int GetProperty(const char* key, int length, unsigned char* buffer) const override {
        if (IsKey(key, "mpeg4.fast_start")) return GetMemberProperty(fastStart, length, buffer);
        if (IsKey(key, "queue_size")) return GetMemberProperty(queueSize, length, buffer);
        if (IsKey(key, "mov.clcp")) return GetMemberFourProperty(captionType, length, buffer);
        return IProperties::GetProperty(key, length, buffer);
    }

    int SetProperty(const char* key, int length, const unsigned char* bytes) override {
        if (IsKey(key, "mpeg4.fast_start")) return SetMemberProperty(fastStart, length, bytes);
        if (IsKey(key, "queue_size")) return SetMemberProperty(queueSize, length, bytes);
        if (IsKey(key, "mov.clcp")) return SetMemberFourProperty(captionType, length, bytes);
        return IProperties::SetProperty(key, length, bytes);
    }

    const PropertyAccessor* GetPropertyAccessors() const override { return table; }

    bool fastStart = false;
    int32_t queueSize = 256;
    unsigned int captionType = 0;
    static const PropertyAccessor table[];
};

const PropertyAccessor Writer::table[] = {
    {"mpeg4.fast_start", "Fast Start", IProperties::GetBool},
    {"queue_size", "Queue", IProperties::GetUInt32},
    {nullptr, nullptr, nullptr},
};

TEST(MemberMappedKeys, WrongWidthFailsAndNeverReachesTheBag) {
    RObject<Writer> writer(new Writer());
    EXPECT_EQ(writer->SetProperty("mpeg4.fast_start", 1), RESULT_ERROR);
    EXPECT_FALSE(writer->fastStart);
    EXPECT_EQ(writer->SetProperty("queue_size", static_cast<int64_t>(512)), RESULT_ERROR);
    EXPECT_EQ(writer->SetProperty("queue_size", static_cast<uint16_t>(1)), RESULT_ERROR);
    EXPECT_EQ(writer->SetProperty("mpeg4.fast_start", 1, nullptr), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(writer->GetPropertyCount(), 0);
    EXPECT_EQ(writer->GetProperty("mpeg4.fast_start"), nullptr);

    EXPECT_EQ(writer->SetProperty("mpeg4.fast_start", true), 0);
    EXPECT_EQ(writer->SetProperty("queue_size", 1024), 0);
    EXPECT_TRUE(writer->fastStart);
    EXPECT_EQ(writer->queueSize, 1024);
    EXPECT_EQ(writer->GetPropertyCount(), 0);

    // Typed reads see the members; the wrong width fails and leaves the value.
    bool fastStart = false;
    int32_t queueSize = 0;
    int64_t wide = 99;
    EXPECT_GE(writer->GetProperty("mpeg4.fast_start", fastStart), 0);
    EXPECT_GE(writer->GetProperty("queue_size", queueSize), 0);
    EXPECT_EQ(writer->GetProperty("queue_size", wide), RESULT_ERROR);
    EXPECT_TRUE(fastStart);
    EXPECT_EQ(queueSize, 1024);
    EXPECT_EQ(wide, 99);
    EXPECT_EQ(writer->GetProperty("queue_size", 0, nullptr), 4);
    EXPECT_EQ(Text(writer->GetPropertyValue("mpeg4.fast_start")), "true");
    EXPECT_EQ(Text(writer->GetPropertyValue("queue_size")), "1024");

    // A code member holds the host value; the bytes are first character first.
    EXPECT_EQ(writer->SetFourProperty("mov.clcp", FourCharCode("c608")), 0);
    EXPECT_EQ(writer->captionType, FourCharCode("c608"));
    unsigned char bytes[4] = {};
    EXPECT_GE(writer->GetProperty("mov.clcp", 4, bytes), 0);
    EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{'c', '6', '0', '8'}));
    unsigned int code = 0;
    EXPECT_GE(writer->GetFourProperty("mov.clcp", code), 0);
    EXPECT_EQ(code, FourCharCode("c608"));
    EXPECT_EQ(writer->SetProperty("mov.clcp", static_cast<int16_t>(1)), RESULT_ERROR);

    // Every other key goes to the bag.
    EXPECT_EQ(writer->SetProperty("other", 5), 0);
    EXPECT_EQ(Names(*writer), (std::vector<std::string>{"other"}));
}

} // namespace
