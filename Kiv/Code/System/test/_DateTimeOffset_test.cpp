#include "CString.h"
#include "RObject.h"
#include "Result.h"
#include "TimeZone.h"
#include "_DateTime.h"
#include "_DateTimeOffset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

using namespace Orvelle::Kiv;

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int64_t k1970 = 621355968000000000;

// Runs each test in a fixed local zone and puts the machine's zone back after.
class LocalZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = getenv("TZ");
        hadZone = previous != nullptr;
        if (hadZone) saved = previous;
        Use("<+0230>-2:30");
    }
    void TearDown() override {
        if (hadZone)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void Use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    static std::string Iso(const _DateTimeOffset& value) {
        char buffer[_DateTimeOffset::ISO8601Length + 1];
        return value.ToString('O', buffer);
    }
    static std::string Rfc(const _DateTimeOffset& value) {
        char buffer[_DateTimeOffset::RFC1123Length + 1];
        return value.ToString('R', buffer);
    }

private:
    bool hadZone = false;
    std::string saved;
};

using TimeZoneTest = LocalZone;
using DateTimeTest = LocalZone;
using DateTimeOffsetTest = LocalZone;

TEST_F(TimeZoneTest, OffsetIsTheZonesAtTheStartOf1970) {
    const struct {
        const char* zone;
        int seconds;
    } cases[] = {
        {"UTC0", 0},
        {"<+0230>-2:30", 9000},
        {"<-0330>3:30", -12600},
        // January is summer here: the offset of 1970-01-01 holds whatever today's date is.
        {"<+10>-10<+11>,M10.1.0,M4.1.0/3", 39600},
        // And winter here.
        {"<+01>-1<+02>,M3.5.0,M10.5.0/3", 3600},
    };
    for (const auto& c : cases) {
        Use(c.zone);
        EXPECT_EQ(c.seconds, TimeZone::GetUtcOffset()) << c.zone;
    }
}

TEST_F(DateTimeTest, SecondsSince1904IgnoreTheKindBits) {
    EXPECT_EQ(2082844800u, _DateTime(k1970).GetSecondsSince1904());
    EXPECT_EQ(2082844800u, _DateTime(uint64_t(k1970) | _DateTime::LocalKind).GetSecondsSince1904());
    EXPECT_EQ(2082844800u, _DateTime(uint64_t(k1970) | (uint64_t(1) << 62)).GetSecondsSince1904());
    EXPECT_EQ(0u, _DateTime(uint64_t(_DateTime::TicksOf1904) + kSecond - 1).GetSecondsSince1904());
}

TEST_F(DateTimeTest, NowIsTheLocalClockInWholeSeconds) {
    const int64_t before = time(nullptr);
    const _DateTime now = _DateTime::Now();
    const int64_t after = time(nullptr);
    EXPECT_TRUE(now.IsLocal());
    EXPECT_EQ(0, now.GetTicks() % kSecond);
    const int64_t local = (now.GetTicks() - k1970) / kSecond;
    EXPECT_GE(local, before + 9000);
    EXPECT_LE(local, after + 9000);
    EXPECT_GE(now.GetSecondsSince1904(), uint32_t(2082844800u + before + 9000));
}

TEST_F(DateTimeOffsetTest, NowAndSecondsSince1970AreLocalClockTimes) {
    const int64_t before = time(nullptr);
    const _DateTimeOffset now = _DateTimeOffset::Now();
    const int64_t after = time(nullptr);
    EXPECT_EQ(9000 * kSecond, now.offset);
    EXPECT_GE(now.ticks, (before + 9000) * kSecond + k1970);
    EXPECT_LE(now.ticks, (after + 9000) * kSecond + k1970);

    const _DateTimeOffset value = _DateTimeOffset::FromSecondsSince1970(1.5);
    EXPECT_EQ(k1970 + 15000000 + 9000 * kSecond, value.ticks);
    EXPECT_EQ(9000 * kSecond, value.offset);
    EXPECT_EQ("1970-01-01T02:30:01.5000000+02:30", Iso(value));
    EXPECT_EQ("Thu, 01 Jan 1970 00:00:01 GMT", Rfc(value));
}

TEST_F(DateTimeOffsetTest, SecondsOutsideTheCalendarAreHeldToItsEnds) {
    const double inputs[] = {1e300, -1e300, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::nan("")};
    const char* expected[] = {"10000-01-01T02:30:00+02:30", "0001-01-01T02:30:00+02:30",
                              "10000-01-01T02:30:00+02:30", "0001-01-01T02:30:00+02:30",
                              "1970-01-01T02:30:00+02:30"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], Iso(_DateTimeOffset::FromSecondsSince1970(inputs[i]))) << inputs[i];
}

TEST_F(DateTimeOffsetTest, IsoTextsParseAndWriteBack) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"2012-03-04T05:06:07Z", "2012-03-04T05:06:07Z"},
        {"2012-03-04T05:06:07.25+02:00", "2012-03-04T05:06:07.2500000+02:00"},
        {"2012-03-04T05:06:07.05Z", "2012-03-04T05:06:07.0500000Z"},
        {"2012-03-04T05:06:07.0500000Z", "2012-03-04T05:06:07.0500000Z"},
        {"2012-03-04T05:06:07.123456789Z", "2012-03-04T05:06:07.1234567Z"},
        {"2012-03-04T05:06:07-03:30", "2012-03-04T05:06:07-03:30"},
        {"2012-03-04T05:06:07+05", "2012-03-04T05:06:07+05:00"},
        {"2012-03-04T05:06:07+00:00", "2012-03-04T05:06:07Z"},
        {"2012-03-04T05:06Z", "2012-03-04T05:06:00Z"},
        // Without a zone the text is a local time.
        {"2012-03-04T05:06:07 \t\r\n", "2012-03-04T05:06:07+02:30"},
        {"2012-03-04T05", "2012-03-04T05:00:00+02:30"},
        {"2012-03-04", "2012-03-04T00:00:00+02:30"},
        {"2012-03", "2012-03-01T00:00:00+02:30"},
        {"2012", "2012-01-01T00:00:00+02:30"},
        // Fields out of range carry into the next as the C calendar does.
        {"2012-13-01T00:00Z", "2013-01-01T00:00:00Z"},
        {"2012-02-30T24:00Z", "2012-03-02T00:00:00Z"},
        {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.5000000Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59.9999999Z", "9999-12-31T23:59:59.9999999Z"},
    };
    for (const auto& c : cases) {
        _DateTimeOffset value;
        EXPECT_EQ(RESULT_OK, value.ParseISO8601(c.text)) << c.text;
        EXPECT_EQ(c.written, Iso(value)) << c.text;
    }
}

TEST_F(DateTimeOffsetTest, IsoFieldsLandInTicksAndOffset) {
    _DateTimeOffset value;
    ASSERT_EQ(RESULT_OK, value.ParseISO8601("2012-03-04T05:06:07-03:30"));
    EXPECT_EQ(-12600 * kSecond, value.offset);
    // The clock time as written, not UTC.
    EXPECT_EQ(k1970 + int64_t(1330837567) * kSecond, value.ticks);

    ASSERT_EQ(RESULT_OK, value.ParseISO8601("2012-03-04T05:06:07.05Z"));
    EXPECT_EQ(500000, value.ticks % kSecond);
    EXPECT_EQ(0, value.offset);

    ASSERT_EQ(RESULT_OK, value.ParseISO8601("0001-01-01T00:00:00Z"));
    EXPECT_EQ(0, value.ticks);
}

TEST_F(DateTimeOffsetTest, MalformedIsoTextsFail) {
    const char* texts[] = {
        "2012-03-04T05:06:07x",
        "2012-03-04T05:06:07 x",
        "",
        "   ",
        "T05:06",
        "2012-",
        "2012-03-",
        "2012-03-04T",
        "2012-03-04T05:",
        "2012-03-04Z",
        "2012-03-04T05Z",
        "2012-03-04T05:06:07.",
        "2012-03-04T05:06:07.Z",
        "2012-03-04T05:06:07+",
        "2012-03-04T05:06:07+02:",
        "2012-03-04T05:06:07+ 2",
        "2012-03-04T05:06:07+100:00",
        "2012-03-04T05:06:07-99:60",
        "2012-03-04T05:06:07+99999999999999999999999",
        "10000-01-01T00:00Z",
        "0000-12-31T23:59:59Z",
        "-2012-03-04T05:06Z",
        "99999999999999999999-01-01",
        "2147483647-01-01",
        "2012-2147483647-01",
        "2012-01-2147483647T2147483647:2147483647:2147483647Z",
    };
    for (const char* text : texts) {
        _DateTimeOffset value(123, 456);
        EXPECT_EQ(RESULT_ERROR, value.ParseISO8601(text)) << text;
    }
    _DateTimeOffset value;
    EXPECT_EQ(RESULT_ARGUMENT_NULL, value.ParseISO8601(nullptr));
}

TEST_F(DateTimeOffsetTest, RfcTextsParseAsGmt) {
    const struct {
        const char* text;
        const char* iso;
    } cases[] = {
        {"Sun, 04 Mar 2012 03:06:07 GMT", "2012-03-04T03:06:07Z"},
        {"sun, 4 MAR 2012 3:06:07 GMT", "2012-03-04T03:06:07Z"},
        {"Wed, 31 Dec 1969 23:59:59 GMT", "1969-12-31T23:59:59Z"},
        // The closing zone name is not checked and an unknown month is January.
        {"Sun, 04 Foo 2012 03:06:07 UTC", "2012-01-04T03:06:07Z"},
    };
    for (const auto& c : cases) {
        _DateTimeOffset value(0, 77);
        EXPECT_EQ(RESULT_OK, value.ParseRFC1123(c.text)) << c.text;
        EXPECT_EQ(0, value.offset) << c.text;
        EXPECT_EQ(c.iso, Iso(value)) << c.text;
    }

    const char* malformed[] = {"",
                               "Sun, 04 Mar 2012",
                               "Sunday, 04 Mar 2012 03:06:07 GMT",
                               "Sun, 04 Mar 2012 03-06-07 GMT",
                               "Sun, 04 Mar -999 03:06:07 GMT",
                               "Fri, 99 Dec 9999 99:99:99 GMT"};
    for (const char* text : malformed) {
        _DateTimeOffset value(123, 456);
        EXPECT_EQ(RESULT_ERROR, value.ParseRFC1123(text)) << text;
        EXPECT_EQ(123, value.ticks) << text;
    }
}

TEST_F(DateTimeOffsetTest, RfcTextIsTheUtcTime) {
    _DateTimeOffset value;
    ASSERT_EQ(RESULT_OK, value.ParseISO8601("2012-03-04T05:06:07+02:00"));
    EXPECT_EQ("Sun, 04 Mar 2012 03:06:07 GMT", Rfc(value));
    ASSERT_EQ(RESULT_OK, value.ParseISO8601("2012-03-04T00:30:00.5+02:00"));
    EXPECT_EQ("Sat, 03 Mar 2012 22:30:00 GMT", Rfc(value));
    ASSERT_EQ(RESULT_OK, value.ParseISO8601("1970-01-01T00:00:00.5-00:01"));
    EXPECT_EQ("Thu, 01 Jan 1970 00:01:00 GMT", Rfc(value));
    ASSERT_EQ(RESULT_OK, value.ParseISO8601("1970-01-01T00:00:00.5+00:01"));
    EXPECT_EQ("Wed, 31 Dec 1969 23:59:00 GMT", Rfc(value));
}

TEST_F(DateTimeOffsetTest, ParseChoosesByFormatLetter) {
    const char iso[] = "2012-03-04T05:06:07Z";
    const char rfc[] = "Sun, 04 Mar 2012 05:06:07 GMT";
    const struct {
        char format;
        const char* text;
        int result;
    } cases[] = {
        {'O', iso, RESULT_OK},
        {'o', iso, RESULT_OK},
        {'R', rfc, RESULT_OK},
        {'r', rfc, RESULT_OK},
        {'X', iso, RESULT_NOT_SUPPORTED},
        {'s', iso, RESULT_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        _DateTimeOffset value(5, 6);
        RObject<CString> text = new CString(c.text);
        EXPECT_EQ(c.result, value.Parse(c.format, text)) << c.format;
        if (c.result == RESULT_OK) {
            EXPECT_EQ("2012-03-04T05:06:07Z", Iso(value)) << c.format;
        } else {
            EXPECT_EQ(5, value.ticks);
            EXPECT_EQ(6, value.offset);
        }
    }

    // A text that does not parse still answers 0: the value holds what the parse left.
    _DateTimeOffset value(5, 6);
    EXPECT_EQ(RESULT_OK, value.Parse('O', "2012-03-04T05:06:07.5x"));
    EXPECT_EQ(5000000, value.ticks);
    EXPECT_EQ(9000 * kSecond, value.offset);
    EXPECT_EQ(RESULT_OK, value.Parse('R', "nonsense"));
    EXPECT_EQ(5000000, value.ticks);
    EXPECT_EQ(0, value.offset);

    EXPECT_EQ(RESULT_ARGUMENT_NULL, value.Parse('O', static_cast<CString*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, value.Parse('O', static_cast<const char*>(nullptr)));
}

TEST_F(DateTimeOffsetTest, ToStringWithAnotherLetterLeavesTheBuffer) {
    char buffer[8] = "keep";
    _DateTimeOffset value;
    EXPECT_EQ(buffer, value.ToString('x', buffer));
    EXPECT_STREQ("keep", buffer);
    EXPECT_EQ(nullptr, value.ToString('O', nullptr));
}

TEST_F(DateTimeOffsetTest, TextsOfAnyValueStayWithinTheirBuffers) {
    const int64_t extremes[] = {0, -1, 1, std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max()};
    for (int64_t ticks : extremes) {
        for (int64_t offset : extremes) {
            const _DateTimeOffset value(ticks, offset);
            char buffer[64];
            memset(buffer, '#', sizeof buffer);
            value.ToString('O', buffer);
            EXPECT_LE(strlen(buffer), size_t(_DateTimeOffset::ISO8601Length));
            EXPECT_EQ('#', buffer[_DateTimeOffset::ISO8601Length + 1]);
            memset(buffer, '#', sizeof buffer);
            value.ToString('R', buffer);
            EXPECT_LE(strlen(buffer), size_t(_DateTimeOffset::RFC1123Length));
            EXPECT_EQ('#', buffer[_DateTimeOffset::RFC1123Length + 1]);
        }
    }
    // The longest regular text fills the buffer exactly.
    _DateTimeOffset value;
    ASSERT_EQ(RESULT_OK, value.ParseISO8601("2012-03-04T05:06:07.1234567-11:45"));
    EXPECT_EQ(33u, Iso(value).size());
}

} // namespace
