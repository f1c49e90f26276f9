// The core module 'zoza' booted through the registry as a program boots it:
// the runtime is up for the modules that depend on it, the standard names are
// registered, and it stops last, closing the trace log.
#include "FreshProcess.h"
#include "zBoot.h"
#include "zStringID.h"
#include "zThread.h"
#include "zTrace.h"
#include "zZoza.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string MaskTimes(const std::string& log) {
    static const std::regex timed(R"(\[[A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d\] - )");
    return std::regex_replace(log, timed, "[T] - ");
}

std::string MyPrefix() {
    char field[16];
    snprintf(field, sizeof field, "%4d: ", zThread::CurrentThreadID());
    return field;
}

struct StandardName {
    int id;
    const char* name;
};
const StandardName kStandardNames[] = {
    {0x72696478, "rec_index"}, {0x77686174, "what"},  {0x74626964, "table_id"}, {0x6F624944, "obs_id"},
    {0x73697A65, "size"},      {0x636F6C72, "color"}, {0x74797065, "type"},     {0x78546167, "_xml_tag"},
};

constexpr int kEarlyCode = 0x74737431; // 'tst1'
constexpr int kLateCode = 0x74737432;  // 'tst2'

std::string g_seenAtStart;

// A module of "another library": it names the core as its dependency and
// uses the runtime in its start and stop.
void EarlyStart() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    for (const StandardName& n : kStandardNames)
        g_seenAtStart += std::string(zStringID::Default()->StringForID(n.id, "?")) + " ";
    zTrace::Default()->TraceNote("early up\n");
}
void EarlyStop() {
    zTrace::Default()->TraceNote("early down\n");
}
void LateStart() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    zTrace::Default()->TraceNote("late up\n");
}
void LateStop() {
    zTrace::Default()->TraceNote("late down\n");
}

TEST(CoreModule, BootsTheRuntimeAndStopsLast) {
    // The boot happens once per process and its shut-down forgets every module: it runs in a
    // new process of this program, leaving this one's modules to the other tests.
    const auto scenario = [] {
        char pattern[] = "/tmp/halvane_zoza_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string dir = pattern;
        const std::string name = dir.substr(5) + "/boot_trace.txt";

        zTrace::Initialize(name.c_str());
        zBoot early(EarlyStart, EarlyStop, kEarlyCode);
        zBoot::Startup();
        EXPECT_TRUE(zThread::IsCurrentThreadMain());
        EXPECT_TRUE(zTrace::IsFirstTime());
        EXPECT_EQ(g_seenAtStart, "rec_index what table_id obs_id size color type _xml_tag ");

        // A library loaded after the boot.
        zBoot late(LateStart, LateStop, kLateCode);
        zTrace::Default()->TraceNote("running\n");
        zBoot::Shutdown();

        const std::string p = MyPrefix();
        EXPECT_EQ(MaskTimes(Slurp(dir + "/boot_trace.txt")),
                  "[T] - " + p + "early up\n" + "[T] - " + p + "late up\n" + "[T] - " + p + "running\n" +
                      "[T] - " + p + "late down\n" + "[T] - " + p + "early down\n" + "[T] - " + p +
                      "------\n" + "\n");

        // The name registry went with the core: a new one knows none of the names.
        EXPECT_STREQ(zStringID::Default()->StringForID(kStandardNames[0].id, "gone"), "gone");
        zStringID::Shutdown();
        // And the log is closed: lines go to standard output.
        testing::internal::CaptureStdout();
        zTrace::Default()->TraceNote("after\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), p + "after\n");

        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            ExitWithFailures();
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
