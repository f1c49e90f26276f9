// The HTTP module's boot entry: it starts after the core module and before
// any module that depends on it, and stops in the reverse order.
#include "FreshProcess.h"
#include "cVidevodar.h"

#include "zBoot.h"
#include "zStringID.h"
#include "zTrace.h"

#include "http_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_events;

void DependentStart() {
    zBoot::Depends(cVidevodar::kCode, cVidevodar::boot_Module);
    g_events += cVidevodar::IsStarted() ? "start-after-module " : "start-before-module ";
}

void DependentStop() {
    g_events += cVidevodar::IsStarted() ? "stop-before-module " : "stop-after-module ";
}

TEST(cVidevodar, BootsAfterTheCoreAndBeforeItsDependents) {
    // The boot is the process's and other tests of this program start it: the order is checked
    // in a new process of this program.
    const auto scenario = [] {
        const std::string dir = httptest::MakeTempDir("videvodar_boot");
        ASSERT_FALSE(dir.empty());
        zTrace::Initialize((dir.substr(5) + "/trace.txt").c_str());
        EXPECT_FALSE(cVidevodar::IsStarted());
        // A module that names this one as its dependency.
        zBoot dependent(DependentStart, DependentStop, 0x74737431);
        zBoot::Startup();
        EXPECT_TRUE(cVidevodar::IsStarted());
        EXPECT_NE(zStringID::Default(), nullptr); // the core module runs
        EXPECT_EQ(g_events, "start-after-module ");
        zBoot::Shutdown();
        EXPECT_FALSE(cVidevodar::IsStarted());
        EXPECT_EQ(g_events, "start-after-module stop-before-module ");
        httptest::RemoveTree(dir);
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
