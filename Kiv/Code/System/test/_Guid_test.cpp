#include "CString.h"
#include "RObject.h"
#include "Result.h"
#include "_Guid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace Orvelle::Kiv;

namespace {

const _Guid kSample(0x01234567, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);

std::string Text(const _Guid& guid, char format) {
    char buffer[_Guid::MaxStringLength + 1];
    return guid.ToString(format, buffer);
}

TEST(GuidTest, TextForms) {
    const struct {
        char format;
        const char* text;
    } cases[] = {
        {'B', "{01234567-89ab-cdef-0123-456789abcdef}"}, {'N', "0123456789abcdef0123456789abcdef"},
        {'P', "(01234567-89ab-cdef-0123-456789abcdef)"}, {'D', "01234567-89ab-cdef-0123-456789abcdef"},
        {'b', "01234567-89ab-cdef-0123-456789abcdef"},   {'n', "01234567-89ab-cdef-0123-456789abcdef"},
        {'p', "01234567-89ab-cdef-0123-456789abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Text(kSample, c.format)) << c.format;
    EXPECT_EQ("00000000-0000-0000-0000-000000000000", Text(_Guid(), 'D'));
}

TEST(GuidTest, IntegerFieldsAreStoredInMachineOrder) {
    unsigned char bytes[16];
    kSample.ToByteArray(bytes);
    const unsigned char expected[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(0, memcmp(expected, bytes, 16));
    EXPECT_TRUE(_Guid(expected).Equals(kSample));
    unsigned char other[16];
    memcpy(other, expected, 16);
    other[15] ^= 1;
    EXPECT_FALSE(_Guid(other).Equals(kSample));
}

TEST(GuidTest, EveryGroupingOfTheDigitsParses) {
    const char* texts[] = {
        "{01234567-89ab-cdef-0123-456789abcdef}", "0123456789abcdef0123456789abcdef",
        "(01234567-89AB-CDEF-0123-456789ABCDEF)", "01234567-89AB-CDEF-0123-456789ABCDEF",
        "01234567 89ab:cdef/0123/4567-89ab-cdef", "01234567\u00e989abcdef0123456789abcdef",
    };
    for (const char* text : texts) {
        _Guid guid;
        EXPECT_EQ(RESULT_OK, guid.Parse(text)) << text;
        EXPECT_TRUE(guid.Equals(kSample)) << text;
    }
    RObject<CString> text = new CString("{01234567-89ab-cdef-0123-456789abcdef}");
    _Guid guid;
    EXPECT_EQ(RESULT_OK, guid.Parse(text.ObjectPointer()));
    EXPECT_TRUE(guid.Equals(kSample));
}

TEST(GuidTest, ShortOrLongTextsFail) {
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"", RESULT_ERROR},
        {"0123456789abcdef0123456789abcde", RESULT_ERROR},
        {"01234567-89ab-cdef-0123-456789abcde", RESULT_ERROR},
        // 32 digits, but a short group would shift the rest.
        {"0123456-89ab-cdef-0123-456789abcdef0", RESULT_ERROR},
        {"{01234567-89ab-cdef-0123-456789abcdef}xx", RESULT_ERROR},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", RESULT_ERROR},
        // 39 bytes is still short enough.
        {"0123456789abcdef0123456789abcdef-------", RESULT_OK},
    };
    for (const auto& c : cases) {
        _Guid guid;
        EXPECT_EQ(c.result, guid.Parse(c.text)) << c.text;
    }
    _Guid guid;
    EXPECT_EQ(RESULT_ARGUMENT_NULL, guid.Parse(static_cast<const char*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, guid.Parse(static_cast<CString*>(nullptr)));
}

TEST(GuidTest, NewGuidsAreRandomVersionFour) {
    std::set<std::string> seen;
    bool sawFF = false;
    for (int i = 0; i < 500; ++i) {
        _Guid guid;
        _Guid::NewGuid(&guid);
        const std::string text = Text(guid, 'D');
        EXPECT_EQ('4', text[14]) << text;
        EXPECT_NE(std::string::npos, std::string("89ab").find(text[19])) << text;
        seen.insert(text);
        unsigned char bytes[16];
        guid.ToByteArray(bytes);
        for (unsigned char b : bytes)
            sawFF = sawFF || b == 0xFF;
    }
    EXPECT_EQ(500u, seen.size());
    // Every byte value occurs: 7,000 random bytes without one 0xFF would be a
    // chance of about e^-27.
    EXPECT_TRUE(sawFF);
}

// Two runs whose C-library generators were seeded alike (a thread id and a
// start time that happen to add up the same) still name different assets.
TEST(GuidTest, NewGuidsDoNotFollowTheCLibraryGenerator) {
    srand(20240601);
    const _Guid first = _Guid::NewGuid();
    srand(20240601);
    const _Guid second = _Guid::NewGuid();
    EXPECT_FALSE(first.Equals(second)) << Text(first, 'D');
}

} // namespace
