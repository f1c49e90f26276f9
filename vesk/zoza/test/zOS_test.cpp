#include "zDebug_posix_signal.h"
#include "zOS.h"
#include "zString.h"
#include "zTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

unsigned long code(const char* c) {
    return (static_cast<unsigned long>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<unsigned long>(static_cast<unsigned char>(c[3]));
}

} // namespace

TEST(zOS, ReleaseTestsFollowTheTable) {
    struct Case {
        unsigned version;
        const char* release;
        bool orLater;
        bool exactly;
    };
    const Case cases[] = {
        {0x1075, "lion", true, true},   {0x1075, "leop", true, false}, {0x1075, "mntn", false, false},
        {0x1075, "snow", true, false},  {0x1047, "tig7", true, true},  {0x1048, "tig7", true, false},
        {0x1046, "tig7", false, false}, {0x1040, "tigr", true, true},  {0x1039, "tigr", false, false},
        {0x1020, "jagr", true, true},   {0x1080, "mntn", true, true},  {0x1075, "xxxx", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.release) + " on " + std::to_string(c.version));
        EXPECT_EQ(c.orLater, zOS::IsVersionOrLater(code(c.release), c.version));
        EXPECT_EQ(c.exactly, zOS::IsVersion(code(c.release), c.version));
    }
}

// This system counts as later than every release the tests know.
TEST(zOS, RunningSystemIsACurrentOne) {
    for (const char* r : {"jagr", "pnth", "tigr", "tig7", "leop", "snow", "lion", "mntn"}) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(zOS::IsVersionOrLater(code(r)));
        EXPECT_FALSE(zOS::IsVersion(code(r)));
    }
    EXPECT_FALSE(zOS::IsVersionOrLater(code("xxxx")));
    EXPECT_FALSE(zOS::IsVersion(code("xxxx")));
}

TEST(zOS, FixedFacts) {
    EXPECT_EQ(12, zOS::GetFamily());
    EXPECT_TRUE(zOS::IsAppRunning64Bit());
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    zOS::GetShortName(buffer);
    EXPECT_STREQ("macosx", buffer);
    EXPECT_EQ('#', buffer[7]) << "wrote past its 7 bytes";
    std::memset(buffer, '#', sizeof(buffer));
    zOS::GetFamilyName(buffer);
    EXPECT_STREQ("mac", buffer);
    EXPECT_EQ('#', buffer[4]);
    EXPECT_GE(zOS::GetCPUCount(), 1);
    zString text("untranslated");
    EXPECT_STREQ("untranslated", zOS::ErrorAsString(-36, text));
}

TEST(zOS, DetailedVersionNamesTheVectorUnits) {
    struct Case {
        int caps;
        const char* text;
    };
    const Case cases[] = {
        {2 | 4 | 8, "MacOS X, 64 bit mode\nVector Caps: MMX SSE SSE2\n"},
        {8, "MacOS X, 64 bit mode\nVector Caps: SSE2\n"},
        {0, "MacOS X, 64 bit mode\nNo Vector Unit.\n"},
        {16 | 2, "MacOS X, 64 bit mode\nVector Caps: MMX Altivec\n"},
    };
    for (const Case& c : cases) {
        zString out("old text");
        zOS::GetDetailedOSVersion(out, c.caps);
        EXPECT_STREQ(c.text, out.Str());
    }
}

#if defined(__x86_64__)
TEST(zOS, VectorUnitsOfThisProcessor) {
    // Every x86-64 processor has MMX, SSE and SSE2; none has AltiVec.
    EXPECT_EQ(2 | 4 | 8, zOS::GetVectorUnitCaps());
    zString out;
    zOS::GetDetailedOSVersion(out);
    EXPECT_STREQ("MacOS X, 64 bit mode\nVector Caps: MMX SSE SSE2\n", out.Str());
}
#endif

TEST(zTime, MicroNowIsTheWallClock) {
    auto realtime = [] {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
    };
    long long before = realtime();
    long long micro = zTime::MicroNow();
    EXPECT_GE(micro, before);
    EXPECT_LE(micro, realtime());
}

namespace {

// Sets the locale and time zone variables for one test and puts them back.
class TimeTexts : public ::testing::Test {
protected:
    void SetUp() override {
        save("LC_ALL");
        save("TZ");
        setenv("LC_ALL", "C", 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        tzset();
    }
    void save(const char* name) {
        const char* v = getenv(name);
        saved.push_back({name, {v != nullptr, v ? v : ""}});
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

} // namespace

TEST_F(TimeTexts, ShortDateAndTimeInTheLocalZone) {
    struct Case {
        const char* tz;
        long long seconds;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"UTC0", 1000000000, "09/09/01", "01:46"},
        {"XXX+2", 1000000000, "09/08/01", "23:46"}, // two hours west of UTC
        {"UTC0", 0, "01/01/70", "00:00"},
        {"UTC0", -86400, "12/31/69", "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        zString date, time;
        EXPECT_STREQ(c.date, zTime::AsDateString(date, c.seconds, 0));
        EXPECT_STREQ(c.date, date.Str());
        EXPECT_STREQ(c.time, zTime::AsTimeString(time, c.seconds, 0));
    }
}

TEST_F(TimeTexts, UnrepresentableTimeLeavesTheStringAlone) {
    setenv("TZ", "UTC0", 1);
    zString date("kept"), time("kept too");
    EXPECT_STREQ("kept", zTime::AsDateString(date, LLONG_MAX, 0));
    EXPECT_STREQ("kept too", zTime::AsTimeString(time, LLONG_MAX, 0));
}

namespace {

void hook_to_stderr(const char* format, va_list args) {
    std::vfprintf(stderr, format, args);
}

// A sanitizer build keeps crash signals for itself unless told otherwise; the
// re-executed death-test child reads these options at its start.
void leave_crash_signals_to_us() {
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        std::string options = getenv(name) ? getenv(name) : "";
        options += ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
        setenv(name, options.c_str(), 1);
    }
}

[[noreturn]] void crash_with(int sig, bool clearHook) {
    zDebug_posix_signal* hook = new zDebug_posix_signal(hook_to_stderr);
    if (clearHook) delete hook;
    std::raise(sig);
    std::_Exit(0); // not reached when the signal ends the process
}

} // namespace

TEST(zDebug_posix_signalDeathTest, ReportsThenEndsWithTheSameSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    leave_crash_signals_to_us();
    struct Case {
        int sig;
        const char* message;
    };
    const Case cases[] = {
        {SIGSEGV, "Segment Fault detected\\."},
        {SIGILL, "Illegal Instruction detected\\."},
        {SIGFPE, "Floating Point Exception detected\\."},
        {SIGBUS, "Bus Error detected\\."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sig);
        EXPECT_EXIT(crash_with(c.sig, false), ::testing::KilledBySignal(c.sig), c.message);
    }
    EXPECT_STREQ("Crash detected.\n", zDebug_posix_signal::MessageForSignal(SIGABRT));
}

TEST(zDebug_posix_signalDeathTest, WithoutAHookTheSignalStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    leave_crash_signals_to_us();
    EXPECT_EXIT(crash_with(SIGSEGV, true), ::testing::KilledBySignal(SIGSEGV), "^$");
}

static int keeps_existing_handlers() {
    std::signal(SIGFPE, SIG_IGN);
    zDebug_posix_signal hook(hook_to_stderr);
    struct sigaction now;
    sigaction(SIGFPE, nullptr, &now);
    if (now.sa_handler != SIG_IGN) return 1;
    sigaction(SIGSEGV, nullptr, &now);
    if (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN) return 2;
    return 0;
}

TEST(zDebug_posix_signalDeathTest, AnIgnoredSignalKeepsItsHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    leave_crash_signals_to_us();
    EXPECT_EXIT(std::exit(keeps_existing_handlers()), ::testing::ExitedWithCode(0), "");
}
