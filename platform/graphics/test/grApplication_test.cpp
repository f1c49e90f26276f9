// The layer's application: made once, on the offscreen platform when there is no display.
#include "FreshProcess.h"
#include "graphics/grApplication.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {} // namespace

TEST(grApplication, MadeOnceOnTheOffscreenPlatformWithoutADisplay) {
    // The process's one application is made by whichever test needs it first, and the display
    // settings are the process's: the checks run in a new process of this program, which
    // changes only its own environment.
    const auto scenario = [] {
        // As on a headless machine where nobody chose a platform.
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(QCoreApplication::instance(), nullptr);

        bool fromThread = false;
        std::thread first([&] { fromThread = grEnsureGuiApplication(); });
        first.join();
        ASSERT_TRUE(fromThread);
        QCoreApplication* made = QCoreApplication::instance();
        ASSERT_NE(qobject_cast<QGuiApplication*>(made), nullptr);
        EXPECT_EQ(QGuiApplication::platformName(), QString("offscreen"));

        // Later calls use the same application.
        EXPECT_TRUE(grEnsureGuiApplication());
        EXPECT_EQ(QCoreApplication::instance(), made);

        // Fonts work: what text layout needs the application for.
        QFontMetrics metrics(QFont("DejaVu Sans", 20));
        EXPECT_GT(metrics.horizontalAdvance("Halvane"), 40);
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
