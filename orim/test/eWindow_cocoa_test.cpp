// A window of an application built on the framework, shown on a real
// display server (Xvfb, started here) and photographed: the views that the
// GUI description lays out must be on the screen where their frames say.
#include "eWindow_cocoa.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "appkit/akApplication.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eApp.h"
#include "eCocoa.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "eWindowManager.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

const std::string kResources = std::string(HALVANE_TEST_DATA) + "/appkit/Resources";

// Starts a display server of its own; it ends by itself when this program's
// connection closes (-terminate), so nothing is left behind.
class XvfbEnvironment : public testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fServer = fork();
        ASSERT_GE(fServer, 0);
        if (fServer == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", "-terminate", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
            char buffer[16];
            ssize_t n = read(fds[0], buffer, sizeof(buffer));
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos)
            << "Xvfb did not start (is the xvfb package installed?)";
        setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void TearDown() override {
        zBoot::Shutdown();
        // Still waiting for its first client when the application never connected.
        if (!akApplication::Shared() && fServer > 0) {
            kill(fServer, SIGTERM);
            waitpid(fServer, nullptr, 0);
        }
    }

private:
    pid_t fServer = -1;
};
testing::Environment* const gXvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// A view that shows one colour through a native view of its own.
class eSwatch : public eView {
public:
    eSwatch(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    ~eSwatch() override { delete fNative; }
    static eView* Make(ePurse* purse, const char*, const zRecord& element) {
        return new eSwatch(purse, element);
    }

    unsigned Colour() const { return unsigned(strtoul(AsCString("colour", "FF000000"), nullptr, 16)); }

    void AttachToWindow() override {
        eOSData os;
        if (!fNative && GetOSData_Root(os) == 0 && os.view) {
            fNative = new Native(Colour());
            os.view->AddSubview(fNative);
            place();
        }
        eView::AttachToWindow();
    }
    void DetachFromWindow() override {
        delete fNative;
        fNative = nullptr;
        eView::DetachFromWindow();
    }
    void SetFrame(const zRect& rect) override {
        eView::SetFrame(rect);
        place();
    }

private:
    class Native : public akView {
    public:
        explicit Native(unsigned colour) : fColour(colour) {}
        void DrawRect(const akRect&) override {
            grContextFillRect(grContextGetCurrent(),
                              grRect{0, 0, float(Frame().width), float(Frame().height)}, fColour);
        }

    private:
        unsigned fColour;
    };
    void place() {
        if (!fNative) return;
        akRect r;
        eMacUtils::ConvertRect(&r, Frame());
        // The framework's right and bottom edges are inside the view.
        r.width -= 1;
        r.height -= 1;
        fNative->SetFrame(r);
    }
    Native* fNative = nullptr;
};

unsigned pixel(grImage* image, int x, int y) {
    if (x < 0 || y < 0 || x >= grImageGetWidth(image) || y >= grImageGetHeight(image)) return 0;
    int rowBytes = 0;
    unsigned char* p = grImageGetPixels(image, &rowBytes);
    return *reinterpret_cast<unsigned*>(p + y * rowBytes + x * 4);
}

class ShotApp : public eApp {
public:
    int Startup() override {
        zString gui;
        if (Resources()->GetResourcePath("gui", gui) != 0 || Phoenix()->Load(gui, AppTypeString()) != 0)
            return -1;
        Phoenix()->RegisterView("eSwatch", eSwatch::Make);
        window = NewWindow("shot", "shot_gui", nullptr, 0, false, nullptr);
        if (!window) return -2;
        window->Show(true);
        return 0;
    }
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "screenshot"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Halvane"); }

    eWindow* window = nullptr;
};

struct Swatch {
    std::string name;
    unsigned colour;
    zRect frame;
};

} // namespace

TEST(ScreenshotTest, TheLaidOutWindowShowsEveryViewOnTheDisplayServer) {
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    eResources::Default()->SetBasePaths(kResources.c_str(), kResources.c_str());
    ShotApp app;

    std::vector<Swatch> swatches;
    int attempts = 0;
    bool matched = false;
    std::set<unsigned> distinct;
    std::string mismatch;
    fdTimer poll([&] {
        auto* window = dynamic_cast<eWindow_cocoa*>(app.window);
        if (!window || !window->NativeWindow()) return;
        if (swatches.empty()) {
            const char* names[] = {"red", "green", "blue", "yellow", "cyan", "magenta"};
            for (const char* name : names) {
                auto* view = dynamic_cast<eSwatch*>(window->Sash()->ViewFindByName(name));
                if (view) swatches.push_back(Swatch{name, view->Colour(), view->Frame()});
            }
        }
        ++attempts;
        // Drawing reaches the server some turns after the window is mapped.
        grImage* shot = window->NativeWindow()->CreateScreenImage();
        if (shot) {
            matched = !swatches.empty();
            mismatch.clear();
            for (const Swatch& s : swatches) {
                int cx = (s.frame.left + s.frame.right) / 2;
                int cy = (s.frame.top + s.frame.bottom) / 2;
                if (pixel(shot, cx, cy) != s.colour) {
                    matched = false;
                    char text[96];
                    snprintf(text, sizeof(text), "%s at (%d, %d) is %08X; ", s.name.c_str(), cx, cy,
                             pixel(shot, cx, cy));
                    mismatch += text;
                }
            }
            distinct.clear();
            for (int y = 0; y < grImageGetHeight(shot); y += 2)
                for (int x = 0; x < grImageGetWidth(shot); x += 2)
                    distinct.insert(pixel(shot, x, y));
            grImageRelease(shot);
        }
        if (matched || attempts >= 400) app.Quit_Request();
    });
    poll.Schedule(fdRunLoop::Main(), 0.05, 0.05);
    fdTimer watchdog([&] { akApplication::Shared()->Stop(); });
    watchdog.Schedule(fdRunLoop::Main(), 120.0);

    EXPECT_EQ(app.Run(false, nullptr), 0);
    poll.Invalidate();
    ASSERT_EQ(swatches.size(), 6u);
    EXPECT_TRUE(matched) << mismatch;
    // Not blank: the six colours and the window's own background at least.
    EXPECT_GE(distinct.size(), 7u);
    // Where the layout put them: red left of green in the top row, blue above cyan.
    std::map<std::string, zRect> frames;
    for (const Swatch& s : swatches)
        frames[s.name] = s.frame;
    EXPECT_EQ(frames["red"].left, 4);
    EXPECT_EQ(frames["red"].top, 4);
    EXPECT_LT(frames["red"].right, frames["green"].left);
    EXPECT_LT(frames["blue"].bottom, frames["cyan"].top);
    EXPECT_LT(frames["blue"].right, frames["yellow"].left);
    EXPECT_LT(frames["cyan"].right, frames["magenta"].left);
    // The window went through the quit protocol.
    EXPECT_EQ(app.WindowManager() ? app.WindowManager()->WindowCount() : 0, 0);
}
