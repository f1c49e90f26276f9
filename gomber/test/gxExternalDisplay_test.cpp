// The full-screen mirror of the programme on a second X screen, in a process
// of its own: it covers the screen it was opened on, and closes when the
// system says that screen has gone; screens keep their numbers as others
// come and go. The display server cannot take a screen
// away, so the test hands the window the notification the toolkit sends then.
#include "FreshProcess.h"
#include "HalvaneProcess.h"
#include "roOGLExternalDisplay.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Runs the toolkit's events until the condition holds; false after the deadline.
bool pump_until(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

QWidget* mirror_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "External Display") return w;
    return nullptr;
}

TEST(gxExternalDisplay, TheMirrorCoversItsScreenAndClosesWhenTheScreenGoes) {
    halvane_test::DisplayServer server;
    ASSERT_EQ(server.Start({"1280x800x24", true, SIGKILL, 10000, "1024x768x24"}), "");
    const std::string display = server.Name();
    const auto scenario = [&] {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        int argc = 1;
        char name[] = "gxExternalDisplay";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        QScreen* second = QGuiApplication::screens()[1];

        auto* mirror = new roOGLExternalDisplay(std::make_shared<OGLImplementation_cocoa::Picture>());
        zString label;
        unsigned id = 0;
        EXPECT_EQ(mirror->GetDisplayAt(0, label, id), 0);
        EXPECT_EQ(id, 1u);
        EXPECT_NE(std::string(label.Str()).find("1024 x 768"), std::string::npos) << label.Str();
        EXPECT_EQ(mirror->GetDisplayAt(1, label, id), -1);
        EXPECT_EQ(mirror->ActivateDisplay(0), -22);
        EXPECT_EQ(mirror->ActivateDisplay(2), -1);

        ASSERT_EQ(mirror->ActivateDisplay(1), 0);
        QWidget* window = mirror_window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(pump_until([&] { return window->isVisible() && window->screen() == second; }));
        EXPECT_EQ(window->geometry(), second->geometry());

        // Another screen going leaves the mirror open; its own screen going closes it.
        Q_EMIT app.screenRemoved(QGuiApplication::screens()[0]);
        QApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        Q_EMIT app.screenRemoved(second);
        EXPECT_TRUE(pump_until([&] { return !window->isVisible(); })) << "the mirror stayed open";

        // Turning it off afterwards, twice, is harmless, and it opens again.
        mirror->DisableDisplay();
        mirror->DisableDisplay();
        EXPECT_EQ(mirror_window(), nullptr);
        ASSERT_EQ(mirror->ActivateDisplay(1), 0);
        ASSERT_NE(mirror_window(), nullptr);
        EXPECT_TRUE(pump_until([&] { return mirror_window()->isVisible(); }));
        mirror->DisableDisplay();
        mirror->Release();
    };
    EXPECT_IN_FRESH_PROCESS(scenario);
}

// Three screens besides the main one; the second goes, a fourth comes, the second comes back.
TEST(gxExternalDisplay, AScreenKeepsItsNumberWhenAnotherGoesAndNoNumberIsGivenTwice) {
    const int a = 0, b = 0, c = 0, d = 0;
    roScreenNumbers numbers;
    numbers.Update({&a, &b, &c});
    EXPECT_EQ(numbers.NumberOf(&a), 1u);
    EXPECT_EQ(numbers.NumberOf(&b), 2u);
    EXPECT_EQ(numbers.NumberOf(&c), 3u);
    numbers.Update({&a, &c});
    EXPECT_EQ(numbers.NumberOf(&c), 3u) << "the screen after the one gone keeps its number";
    EXPECT_EQ(numbers.ScreenOf(2), nullptr) << "the number of the screen gone names none";
    EXPECT_EQ(numbers.NumberOf(&b), 0u);
    numbers.Update({&a, &c, &d});
    EXPECT_EQ(numbers.NumberOf(&d), 4u);
    numbers.Update({&b, &a, &c, &d});
    EXPECT_EQ(numbers.NumberOf(&b), 5u) << "back, it is a new screen";
    EXPECT_EQ(numbers.ScreenOf(3), &c);
    EXPECT_EQ(numbers.ScreenOf(1), &a);
    EXPECT_EQ(numbers.ScreenOf(0), nullptr);
}

} // namespace
