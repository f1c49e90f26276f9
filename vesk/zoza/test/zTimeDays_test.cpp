// Today, yesterday and tomorrow in local time, relative day texts and ISO 8601
// date-times.
#include "zString.h"
#include "zTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs each test in a time zone of its own choosing and restores the one it found.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTZ = tz != nullptr;
        if (tz) savedTZ = tz;
    }
    void TearDown() override {
        if (hadTZ)
            setenv("TZ", savedTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

    bool hadTZ = false;
    std::string savedTZ;
};

// Zones with and without summer time, east and west, and a half-hour one.
const char* const kZones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3",
                              "<+1030>-10:30"};

TEST_F(TimeZoneTest, ReadsISO8601AsUniversalTimeInEveryZone) {
    struct Case {
        const char* text;
        long long seconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:00-01:00", 3600},
        {"1970-01-01T01:00:00+01:00", 0},
        {"1969-12-31T23:59:59Z", -1},
        // A winter and a summer date: summer time of the local zone plays no part.
        {"2024-01-15T12:30:45Z", 1705321845},
        {"2024-07-15T12:30:45Z", 1721046645},
        {"2024-07-15T12:30:45", 1721046645},
        {"2024-07-15T12:30:45.750+05:30", 1721046645 - 5 * 3600 - 1800},
        {"2024-07-15T12:30:45-07", 1721046645 + 7 * 3600},
        {"2024-07-15T12:30:45-0700", 1721046645 + 7 * 3600},
        {"2000-02-29T00:00:00Z", 951782400},
        // Cut short: the missing fields start their range.
        {"2024-07-15T12:30", 1721046600},
        {"2024-07-15", 1721001600},
        {"2024-07", 1719792000},
        // Out-of-range fields roll over.
        {"2024-13-01T00:00:00Z", 1735689600},
        {"2024-12-32T00:00:00Z", 1735689600},
        {"", 0},
        {"garbage", 0},
        {"T12:00:00-01:00", 0},
    };
    for (const char* zone : kZones) {
        Zone(zone);
        for (const Case& c : cases)
            EXPECT_EQ(zTime::SecondsFrom8601String(c.text), c.seconds) << c.text << " in " << zone;
        EXPECT_EQ(zTime::SecondsFrom8601String(nullptr), 0);
    }
    // Numbers beyond every range saturate rather than overflow.
    EXPECT_GT(zTime::SecondsFrom8601String("99999999999999999999-01-01T00:00:00Z"), 0);
    EXPECT_LT(zTime::SecondsFrom8601String("-99999999999999999999-01-01T00:00:00Z"), 0);
}

TEST_F(TimeZoneTest, SecondsSince1970IsTheWallClock) {
    time_t before = time(nullptr);
    long long now = zTime::SecondsSince1970();
    time_t after = time(nullptr);
    // time() may read a coarser clock: allow it one second either way.
    EXPECT_GE(now, static_cast<long long>(before) - 1);
    EXPECT_LE(now, static_cast<long long>(after) + 1);
}

// The local date a time falls on, as the C library sees it.
long long LocalDay(long long seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm fields;
    localtime_r(&t, &fields);
    return (fields.tm_year * 12LL + fields.tm_mon) * 32 + fields.tm_mday;
}

TEST_F(TimeZoneTest, NamesTodayYesterdayAndTomorrowByLocalDate) {
    for (const char* zone : {"<+1030>-10:30", "<-09>9"}) {
        Zone(zone);
        // Checks made across a local midnight are made again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const long long now = zTime::SecondsSince1970();
            time_t t = static_cast<time_t>(now);
            struct tm fields;
            ASSERT_NE(localtime_r(&t, &fields), nullptr);
            const long long midnight = now - (fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec);
            const bool results[] = {
                zTime::IsToday(now),
                zTime::IsToday(midnight),
                !zTime::IsToday(midnight - 1),
                zTime::IsYesterday(midnight - 1),
                zTime::IsYesterday(now - 86400),
                !zTime::IsYesterday(now),
                zTime::IsTomorrow(now + 86400),
                zTime::IsTomorrow(midnight + 86400),
                !zTime::IsTomorrow(midnight + 2 * 86400),
                !zTime::IsToday(now - 2 * 86400),
                !zTime::IsToday(now + 366LL * 86400),
            };
            if (LocalDay(zTime::SecondsSince1970()) != LocalDay(now)) continue;
            for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i)
                EXPECT_TRUE(results[i]) << "check " << i << " in " << zone;
            break;
        }
    }
    // Times no calendar can hold are no day at all.
    EXPECT_FALSE(zTime::IsToday(0x7fffffffffffffffLL));
    EXPECT_FALSE(zTime::IsYesterday(0x7fffffffffffffffLL));
    EXPECT_FALSE(zTime::IsTomorrow(-0x7fffffffffffffffLL - 1));
}

TEST_F(TimeZoneTest, RelativeTextUsesTheDayFormatsOrTheDate) {
    Zone("<+1030>-10:30");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long long now = zTime::SecondsSince1970();
        zString out, timeText, dateText;
        struct Case {
            long long seconds;
            std::string expected;
        };
        const long long farAway = now - 40 * 86400;
        const Case cases[] = {
            {now, "Today at " + std::string(zTime::AsTimeString(timeText, now, 0))},
            {now - 86400, "Yesterday, " + std::string(zTime::AsTimeString(timeText, now - 86400, 0)) + "!"},
            {now + 86400, std::string(zTime::AsTimeString(timeText, now + 86400, 0)) + " tomorrow"},
            {farAway, std::string(zTime::AsDateString(dateText, farAway, 0)) + ", " +
                          std::string(zTime::AsTimeString(timeText, farAway, 0))},
        };
        std::string got[4];
        for (int i = 0; i < 4; ++i)
            got[i] = zTime::AsStringRelativeToNow(out, cases[i].seconds, 0, "Yesterday, %s!", "Today at %s",
                                                  "%s tomorrow");
        if (LocalDay(zTime::SecondsSince1970()) != LocalDay(now)) continue;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], cases[i].expected);
        EXPECT_GT(got[3].size(), 2u);

        // The formats come from language files: conversions other than one
        // "%s" are never handed to printf.
        std::string hostile = zTime::AsStringRelativeToNow(out, now, 0, "", "%d %n %s %s 100%% %", "");
        std::string expected = "%d %n " + std::string(zTime::AsTimeString(timeText, now, 0)) + " %s 100% %";
        if (LocalDay(zTime::SecondsSince1970()) != LocalDay(now)) continue;
        EXPECT_EQ(hostile, expected);
        EXPECT_STREQ(zTime::AsStringRelativeToNow(out, now, 0, nullptr, nullptr, nullptr),
                     zTime::AsTimeString(timeText, now, 0));
        break;
    }
}

} // namespace
