#include "system/SysClock.h"
#include "system/SysDate.h"
#include "system/SysInfo.h"
#include "system/SysMachine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <string>
#include <unistd.h>

using namespace hsys;

TEST(SysInfo, CpuFlagsComeFromTheFirstFlagsLine) {
    struct Case {
        const char* text;
        int bits;
    };
    const Case cases[] = {
        {"processor\t: 0\nflags\t\t: fpu vme mmx fxsr sse sse2 ht\nbugs\t\t: x\n",
         kCpuMMX | kCpuSSE | kCpuSSE2},
        // Longer names that merely begin with a known one do not count.
        {"flags : sse4_1 sse4_2 ssse3 mmxext\n", 0},
        {"flags: sse2", kCpuSSE2},                           // no line end, no blank before the colon
        {"vmx flags\t: sse mmx\nflags\t: sse2\n", kCpuSSE2}, // "vmx flags" is another key
        {"flagsx\t: sse\n", 0},
        {"flags\t: mmx\nflags\t: sse sse2\n", kCpuMMX}, // only the first processor
        {"processor : 0\nmodel name : none\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.bits, ParseCpuFeatures(c.text, std::strlen(c.text)));
    }
    EXPECT_EQ(0, ParseCpuFeatures(nullptr, 10));
    // The length bounds the text: nothing past it is read.
    const char cut[] = "flags : mmx sse2";
    EXPECT_EQ(kCpuMMX | kCpuSSE, ParseCpuFeatures(cut, std::strlen(cut) - 1));
}

TEST(SysInfo, MachineFacts) {
    EXPECT_EQ(sysconf(_SC_NPROCESSORS_ONLN), ProcessorCount());
#if defined(__x86_64__)
    EXPECT_EQ(kCpuMMX | kCpuSSE | kCpuSSE2, CpuFeatures());
#endif
}

TEST(SysInfo, ProcessorFrequencyFromCpufreqElseCpuinfo) {
    char tmpl[] = "/tmp/sys_cpufreq_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string freq = (dir / "cpuinfo_max_freq").string();
    const std::string info = (dir / "cpuinfo").string();
    const std::string none = (dir / "missing").string();
    std::ofstream(info) << "processor\t: 0\ncpu MHz\t\t: 1200.000\nflags\t: fpu\n\n"
                           "processor\t: 1\ncpu MHz\t\t: 3400.500\n\nprocessor\t: 2\ncpu MHz\t\t: 800.000\n";
    const std::string zeroFreq = (dir / "zero").string();
    std::ofstream(zeroFreq) << "0\n";
    std::ofstream(freq) << "4200000\n";
    const std::string noMHz = (dir / "nomhz").string();
    std::ofstream(noMHz) << "processor\t: 0\nmodel name\t: x\n";
    struct Case {
        const char* what;
        const std::string* cpufreq;
        const std::string* cpuinfo;
        double mhz;
    } cases[] = {
        {"the cpufreq maximum wins", &freq, &info, 4200.0},
        {"without cpufreq the fastest processor", &none, &info, 3400.5},
        {"a zero cpufreq is not a frequency", &zeroFreq, &info, 3400.5},
        {"no frequency anywhere", &none, &noMHz, 0.0},
        {"no files", &none, &none, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CpuMaxMHzFrom(c.cpufreq->c_str(), c.cpuinfo->c_str()), c.mhz) << c.what;
    EXPECT_DOUBLE_EQ(CpuMaxMHzFrom(nullptr, nullptr), 0.0);
    std::filesystem::remove_all(dir);
}

TEST(SysClock, WallClockAndMonotonicDeadlines) {
    // time() reads a coarse clock that may lag: compare with the fine one.
    auto realtime = [] {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
    };
    long long before = realtime();
    long long wall = WallClockMicros();
    EXPECT_GE(wall, before);
    EXPECT_LE(wall, realtime());

    struct Case {
        long long micros;
        long long atLeast; // microseconds after the moment taken before
    };
    const Case cases[] = {
        {0, 0}, {-5, 0}, {999999, 999999}, {1500000, 1500000}, {LLONG_MAX, 3153600000LL * 1000000LL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micros);
        long long start = MonotonicMicros();
        struct timespec deadline;
        MonotonicDeadline(c.micros, &deadline);
        EXPECT_GE(deadline.tv_nsec, 0);
        EXPECT_LT(deadline.tv_nsec, 1000000000L);
        long long at = static_cast<long long>(deadline.tv_sec) * 1000000LL + deadline.tv_nsec / 1000;
        EXPECT_GE(at - start, c.atLeast);
        EXPECT_GT(deadline.tv_sec, 0) << "wrapped";
    }
}

TEST(SysDate, FormatsFollowTheLocaleAndFailCleanly) {
    std::string savedTZ = getenv("TZ") ? getenv("TZ") : "";
    bool hadTZ = getenv("TZ") != nullptr;
    std::string savedLC = getenv("LC_ALL") ? getenv("LC_ALL") : "";
    bool hadLC = getenv("LC_ALL") != nullptr;
    setenv("TZ", "UTC0", 1);

    // An uninstalled locale falls back to the POSIX one.
    for (const char* locale : {"C", "xx_NOWHERE.UTF-8"}) {
        SCOPED_TRACE(locale);
        setenv("LC_ALL", locale, 1);
        char text[32];
        ASSERT_TRUE(FormatShortDate(1000000000, text, sizeof(text)));
        EXPECT_STREQ("09/09/01", text);
        ASSERT_TRUE(FormatShortTime(1000000000, text, sizeof(text)));
        EXPECT_STREQ("01:46", text);
    }
    setenv("LC_ALL", "C", 1);

    char small[8];
    std::memset(small, '#', sizeof(small));
    EXPECT_FALSE(FormatShortDate(1000000000, small, 8)) << "no room for 8 bytes and the terminator";
    EXPECT_EQ('#', small[0]);
    EXPECT_FALSE(FormatShortDate(LLONG_MAX, small, sizeof(small)));
    EXPECT_FALSE(FormatShortTime(0, nullptr, 10));

    if (hadTZ)
        setenv("TZ", savedTZ.c_str(), 1);
    else
        unsetenv("TZ");
    if (hadLC)
        setenv("LC_ALL", savedLC.c_str(), 1);
    else
        unsetenv("LC_ALL");
    tzset();
}
