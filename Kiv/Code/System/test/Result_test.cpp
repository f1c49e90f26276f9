#include "FourString.h"
#include "Int24.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Orvelle::Kiv;

TEST(StringConstantForResult, NamesSuccessErrorsAndUnknownCodes) {
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, "RESULT_OK"},
        {7, "RESULT_OK"},
        {2147483647, "RESULT_OK"},
        {-1, "UNKNOWN"},
        {-19000, "RESULT_ERROR"},
        {-19012, "RESULT_QUEUE_UNDERFLOW"},
        {-19013, "UNKNOWN"},
        {-19014, "RESULT_TIMEOUT"},
        {-19019, "RESULT_CUSTOM_ERROR_MESSAGE"},
        {-19020, "UNKNOWN"},
        {-19100, "RESULT_IO_ERROR"},
        {-19104, "RESULT_EXPECTED_END_OF_STREAM"},
        {-19105, "UNKNOWN"},
        {-19261, "UNKNOWN"},
        {-19271, "RESULT_BEYOND_INDEXER_PROGRESS"},
        {-19272, "RESULT_BEYOND_END_OF_SAMPLES"},
        {-2147483647 - 1, "UNKNOWN"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, StringConstantForResult(c.code)) << c.code;
}

TEST(StringConstantForResult, EveryNamedCodeHasItsOwnName) {
    const int named[] = {RESULT_ERROR,
                         RESULT_NULL_POINTER,
                         RESULT_OUT_OF_MEMORY,
                         RESULT_ARGUMENT_OUT_OF_RANGE,
                         RESULT_ARGUMENT_NULL,
                         RESULT_NOT_IMPLEMENTED,
                         RESULT_NOT_SUPPORTED,
                         RESULT_INDEX_OUT_OF_RANGE,
                         RESULT_ARRAY_FULL,
                         RESULT_BAD_VERSION_ERR,
                         RESULT_BAD_ORDER_ERROR,
                         RESULT_QUEUE_OVERFLOW,
                         RESULT_QUEUE_UNDERFLOW,
                         RESULT_TIMEOUT,
                         RESULT_UNEXPECTED,
                         RESULT_TYPE_MISMATCH,
                         RESULT_FORMAT_ERROR,
                         RESULT_OVERFLOW,
                         RESULT_CUSTOM_ERROR_MESSAGE,
                         RESULT_IO_ERROR,
                         RESULT_END_OF_STREAM,
                         RESULT_ACCESS_DENIED,
                         RESULT_BAD_FILE_DESCRIPTOR,
                         RESULT_EXPECTED_END_OF_STREAM,
                         RESULT_BEYOND_INDEXER_PROGRESS,
                         RESULT_BEYOND_END_OF_SAMPLES};
    for (size_t i = 0; i < sizeof(named) / sizeof(named[0]); ++i) {
        EXPECT_EQ(0, strncmp("RESULT_", StringConstantForResult(named[i]), 7)) << named[i];
        for (size_t j = 0; j < i; ++j)
            EXPECT_STRNE(StringConstantForResult(named[i]), StringConstantForResult(named[j]));
    }
}

TEST(FourString, EscapesPercentBlanksAndUnprintableBytes) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x7669646F, "vido"},                                       // 'vido'
        {0x61206225, "a%20b%25"},                                   // 'a b%'
        {0x20202020, "%20%20%20%20"},                               // four blanks
        {0x00000000, "%00%00%00%00"}, {0x25252525, "%25%25%25%25"}, // the longest text: 12 characters
        {0x7E7F8009, "~%7F%80%09"},   // tilde prints; DEL, high byte and tab do not
        {0x0A0D0B0C, "%0A%0D%0B%0C"}, // the other white space
    };
    for (const auto& c : cases) {
        const FourString text(c.code);
        EXPECT_STREQ(c.text, static_cast<const char*>(text));
        EXPECT_EQ(c.code, FourString::ToFour(text)) << c.text;
    }
}

TEST(FourString, ParsesShortLongAndMalformedText) {
    const struct {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"", 0},
        {"ab", 0x61620000},
        {"abcdef", 0x61626364},
        {"%4", 0x40000000},
        {"%", 0x00000000},
        {"a%", 0x61000000},
        {"%4g", 0x40000000}, // a non-digit after '%' counts as 0
        {"%zz", 0x00000000},
        {"%ffx", 0xFF780000}, // either case
        {"%FF%fF", 0xFFFF0000},
        {"\xC3\xA9", 0xC3A90000}, // bytes above 127 stay unsigned
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, FourString::ToFour(c.text)) << c.text;
    EXPECT_EQ(0u, FourString::ToFour(nullptr));
}

TEST(Int24, SwapEndiannessExchangesOuterBytes) {
    Int24 value = {{0x01, 0x02, 0x03}};
    EXPECT_EQ(0, SwapEndianness(value));
    EXPECT_EQ(0x03, value.bytes[0]);
    EXPECT_EQ(0x02, value.bytes[1]);
    EXPECT_EQ(0x01, value.bytes[2]);
    SwapEndianness(value);
    EXPECT_EQ(0x01, value.bytes[0]);
}
