// The full-screen mirror of the programme on a second X screen, in a process
// of its own: it covers the screen it was opened on, and closes when the
// system says that screen has gone; screens keep their numbers as others
// come and go. The display server cannot take a screen
// away, so the test hands the window the notification the toolkit sends then.
// The picture the view and its mirror paint takes each frame the engine
// presents, whole, into one of two images kept for its size.
#include "FreshProcess.h"
#include "HalvaneProcess.h"
#include "gl/oglContext.h"
#include "roOGLExternalDisplay.h"
#include "roOGLScreenView.h"
#include "roXIDisplay.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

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

// Fills the view's drawing: the top rows of the picture in one colour, the
// rest (the rows nearest the bottom, where the drawing starts) in another.
void DrawHalves(int width, int height, int topRows, uint32_t top, uint32_t bottom) {
    auto channel = [](uint32_t colour, int shift) { return float((colour >> shift) & 0xff) / 255.0f; };
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(channel(top, 16), channel(top, 8), channel(top, 0), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height - topRows);
    glClearColor(channel(bottom, 16), channel(bottom, 8), channel(bottom, 0), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

TEST(gxExternalDisplay, EachFrameIsPaintedWholeFromTheTwoImagesOfItsSize) {
    roSetScreenSurfaceMaker(&roOGLScreenView::Make);
    OGLImplementation_cocoa implementation;
    void* out = nullptr;
    ASSERT_EQ(implementation.QueryInterface("roXIDOutputView_oglmac", &out), 0);
    auto* view = static_cast<roXIDOutputView_oglmac*>(out);
    ASSERT_EQ(implementation.QueryInterface("roXIDisplay", &out), 0);
    auto* display = static_cast<roXIDisplay*>(out);
    oglPixelFormat* format = oglPixelFormat::Choose({});
    ASSERT_NE(format, nullptr);
    oglContext* context = nullptr;
    ASSERT_EQ(view->InitializeContext(16, 8, 0, &context, format), 0);
    ASSERT_TRUE(oglContext::SetCurrent(context));
    OGLImplementation_cocoa::Picture& picture = *implementation.Shared();

    // Every frame differs from the one before in every pixel, so a row the
    // copy missed shows the older frame; sizes change between runs.
    struct Case {
        int width, height, topRows;
        uint32_t top, bottom;
    };
    const Case cases[] = {
        {16, 8, 3, 0xff0000, 0x0000ff},  {16, 8, 5, 0x00ff00, 0xffffff},  {16, 8, 1, 0x333333, 0xff00ff},
        {16, 8, 7, 0xffff00, 0x00ffff},  {16, 8, 4, 0x000000, 0x666666},  {24, 10, 2, 0xcc9933, 0x3399cc},
        {24, 10, 9, 0x0000ff, 0xff0000}, {24, 10, 6, 0xffffff, 0x000000}, {8, 4, 1, 0x00ff00, 0x9933cc},
    };
    // The images (by their serial) that held frames of each size.
    std::set<std::pair<int, int>> sizes;
    std::set<long long> images[3];
    int sizeIndex = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " top " << c.topRows << " "
                                        << std::hex << c.top << "/" << c.bottom);
        if (sizes.insert({c.width, c.height}).second) {
            ++sizeIndex;
            ASSERT_EQ(display->ResizeInternalBacking(c.width, c.height), 0);
            ASSERT_TRUE(oglContext::SetCurrent(context));
        }
        DrawHalves(c.width, c.height, c.topRows, c.top, c.bottom);
        view->SwapContext();
        std::lock_guard<std::mutex> hold(picture.lock);
        ASSERT_TRUE(picture.front);
        const QImage& image = *picture.front;
        ASSERT_EQ(image.width(), c.width);
        ASSERT_EQ(image.height(), c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += (image.pixel(x, y) & 0xffffff) != (y < c.topRows ? c.top : c.bottom);
        EXPECT_EQ(wrong, 0) << "pixels not of this frame";
        images[sizeIndex].insert(image.cacheKey() >> 32);
    }
    // Two images a size: the one shown and the one the next frame fills.
    EXPECT_EQ(images[0].size(), 2u) << "frames of 16x8 took fresh images";
    EXPECT_EQ(images[1].size(), 2u) << "frames of 24x10 took fresh images";
    EXPECT_EQ(images[2].size(), 1u);

    oglContext::SetCurrent(nullptr);
    display->Release();
    view->Release();
    oglPixelFormat::Destroy(format);
}

} // namespace
