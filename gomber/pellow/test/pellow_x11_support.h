// A private X server for the screen tests: Xvfb started on a free display
// (it tells the number itself), windows of known colours drawn with Xlib.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pellowtest {

class Xvfb {
public:
    // width × height, 24-bit.
    bool Start(int width, int height) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        fPid = fork();
        if (fPid == 0) {
            close(fds[0]);
            // Quiet, and gone with the test program however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (fPid < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (poll(&pfd, 1, 200) <= 0) continue;
            char c = 0;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return false;
        fName = ":" + number;
        return true;
    }
    void Stop() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        fPid = -1;
    }
    ~Xvfb() { Stop(); }
    const std::string& Name() const { return fName; }

private:
    pid_t fPid = -1;
    std::string fName;
};

// A window without decorations at a fixed place, filled with one colour.
class Painter {
public:
    explicit Painter(const std::string& display) : fDisplay(XOpenDisplay(display.c_str())) {}
    ~Painter() {
        if (fDisplay) XCloseDisplay(fDisplay);
    }
    bool Ok() const { return fDisplay != nullptr; }
    Display* Dpy() const { return fDisplay; }

    Window Open(int x, int y, int w, int h, unsigned long rgb, const char* title = nullptr) {
        XSetWindowAttributes a;
        a.override_redirect = True;
        a.background_pixel = rgb;
        Window win =
            XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), x, y, unsigned(w), unsigned(h), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        if (title) XStoreName(fDisplay, win, title);
        XMapRaised(fDisplay, win);
        XSync(fDisplay, False);
        Fill(win, 0, 0, w, h, rgb);
        return win;
    }
    void Fill(Window win, int x, int y, int w, int h, unsigned long rgb) {
        GC gc = XCreateGC(fDisplay, win, 0, nullptr);
        XSetForeground(fDisplay, gc, rgb);
        XFillRectangle(fDisplay, win, gc, x, y, unsigned(w), unsigned(h));
        XFreeGC(fDisplay, gc);
        XSync(fDisplay, False);
    }
    void Close(Window win) {
        XDestroyWindow(fDisplay, win);
        XSync(fDisplay, False);
    }

private:
    Display* fDisplay;
};

// Pixel (x, y) of a bottom-up B, G, R, A buffer as 0xRRGGBB.
inline unsigned long PixelBottomUp(const unsigned char* data, int rowBytes, int height, int x, int y) {
    const unsigned char* p = data + size_t(height - 1 - y) * size_t(rowBytes) + size_t(x) * 4;
    return (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0];
}

template <class F> bool WaitFor(F&& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

} // namespace pellowtest
