#include "GrabbetDisplayServer.h"

#include "pellow_x11_support.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <unistd.h>

namespace grabbettest {

struct DisplayServer::Impl {
    pellowtest::Xvfb server;
};

DisplayServer::DisplayServer() : fImpl(new Impl) {}
DisplayServer::~DisplayServer() = default;

bool DisplayServer::Start(int width, int height) {
    return fImpl->server.Start(width, height);
}

void DisplayServer::Stop() {
    fImpl->server.Stop();
}

const std::string& DisplayServer::Name() const {
    return fImpl->server.Name();
}

struct Drawing::Impl {
    explicit Impl(const std::string& name) : painter(name) {}
    pellowtest::Painter painter;
};

Drawing::Drawing(const std::string& display) : fImpl(new Impl(display)) {}
Drawing::~Drawing() = default;

bool Drawing::Ok() const {
    return fImpl->painter.Ok();
}

unsigned long Drawing::Open(int x, int y, int w, int h, unsigned long rgb, const char* title) {
    Display* d = fImpl->painter.Dpy();
    const Window window = fImpl->painter.Open(x, y, w, h, rgb, title);
    const long pid = long(getpid());
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(d, False);
    return window;
}

void Drawing::Fill(unsigned long window, int x, int y, int w, int h, unsigned long rgb) {
    fImpl->painter.Fill(Window(window), x, y, w, h, rgb);
}

void Drawing::Close(unsigned long window) {
    fImpl->painter.Close(Window(window));
}

void Drawing::Resize(unsigned long window, int w, int h) {
    XResizeWindow(fImpl->painter.Dpy(), Window(window), unsigned(w), unsigned(h));
    XSync(fImpl->painter.Dpy(), False);
}

void Drawing::WarpPointer(int x, int y) {
    Display* d = fImpl->painter.Dpy();
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
}

void Drawing::SetMonitors(const std::vector<Monitor>& wanted) {
    Display* d = fImpl->painter.Dpy();
    Window root = DefaultRootWindow(d);
    int count = 0;
    if (XRRMonitorInfo* existing = XRRGetMonitors(d, root, False, &count)) {
        for (int i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, existing[i].name);
            if (name && std::strncmp(name, "grabbet-", 8) == 0) XRRDeleteMonitor(d, root, existing[i].name);
            if (name) XFree(name);
        }
        XRRFreeMonitors(existing);
    }
    RROutput output = 0;
    if (XRRScreenResources* resources = XRRGetScreenResources(d, root)) {
        if (resources->noutput > 0) output = resources->outputs[0];
        XRRFreeScreenResources(resources);
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Monitor& m = wanted[i];
        XRRMonitorInfo info{};
        info.name = XInternAtom(d, m.name, False);
        info.primary = m.primary;
        info.x = m.x;
        info.y = m.y;
        info.width = m.width;
        info.height = m.height;
        info.mwidth = m.width / 4;
        info.mheight = m.height / 4;
        if (i == 0 && output) {
            info.noutput = 1;
            info.outputs = &output;
        }
        XRRSetMonitor(d, root, &info);
    }
    XSync(d, False);
}

} // namespace grabbettest
