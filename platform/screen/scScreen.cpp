#include "scScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

struct shmImage {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    size_t bytes = 0;
};

struct connection {
    Display* display = nullptr;
    std::string name;
    bool shm = false;
    bool fixes = false;
    bool composite = false;
    shmImage segment;
    std::vector<unsigned long> redirected; // windows whose off-screen copy we asked for
};

std::recursive_mutex g_lock;
connection g_conn;
std::atomic<int> g_xerror{0};
XErrorHandler g_previousHandler = nullptr;
std::atomic<bool> g_handlerSet{false};

int on_xerror(Display* display, XErrorEvent* event) {
    // Windows vanish between listing and asking: such errors are expected and
    // answered by the failing call, never by ending the process.
    (void)display;
    g_xerror.store(event->error_code ? event->error_code : 1);
    return 0;
}

void install_handler() {
    if (!g_handlerSet.exchange(true)) g_previousHandler = XSetErrorHandler(on_xerror);
}

// Runs a request and answers whether the server refused it.
template <class F> bool trapped(Display* display, F&& request) {
    g_xerror.store(0);
    request();
    XSync(display, False);
    return g_xerror.load() != 0;
}

void free_segment(Display* display, shmImage& segment) {
    if (!segment.image) return;
    XShmDetach(display, &segment.info);
    XSync(display, False);
    XDestroyImage(segment.image);
    shmdt(segment.info.shmaddr);
    segment = shmImage{};
}

void close_locked() {
    if (!g_conn.display) return;
    free_segment(g_conn.display, g_conn.segment);
    XCloseDisplay(g_conn.display);
    g_conn = connection{};
}

Display* display_locked() {
    if (!g_conn.display) scScreenOpen(nullptr);
    return g_conn.display;
}

std::vector<scRect> displays_locked() {
    std::vector<scRect> out;
    Display* display = display_locked();
    if (!display) return out;
    Window root = DefaultRootWindow(display);
    int count = 0;
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                scRect r{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
                if (monitors[i].primary)
                    out.insert(out.begin(), r);
                else
                    out.push_back(r);
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (out.empty()) {
        Screen* screen = DefaultScreenOfDisplay(display);
        out.push_back(scRect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
    }
    return out;
}

std::string property_text(Display* display, Window window, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (actual == type && format == 8) out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

long property_cardinal(Display* display, Window window, Atom property, long def) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long out = def;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &actual, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (actual == XA_CARDINAL && format == 32 && count == 1) out = reinterpret_cast<long*>(data)[0];
        XFree(data);
    }
    return out;
}

std::string program_of(int pid) {
    if (pid <= 0) return std::string();
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A picture of the drawable's rectangle through the shared segment (kept
// for the next call); null when the server cannot share memory or refuses.
XImage* shm_get_locked(Display* display, Screen* screen, Drawable drawable, int x0, int y0, int w, int h) {
    if (!g_conn.shm || DefaultDepthOfScreen(screen) < 24) return nullptr;
    {
        shmImage& seg = g_conn.segment;
        const size_t need = size_t(w) * size_t(h) * 4;
        if (seg.image && (seg.image->width != w || seg.image->height != h)) {
            if (seg.bytes >= need) {
                // Reuse the segment for another size: only the image header changes.
                seg.image->width = w;
                seg.image->height = h;
                seg.image->bytes_per_line = w * 4;
            } else {
                free_segment(display, seg);
            }
        }
        if (!seg.image) {
            XImage* made = XShmCreateImage(display, DefaultVisualOfScreen(screen),
                                           unsigned(DefaultDepthOfScreen(screen)), ZPixmap, nullptr,
                                           &seg.info, unsigned(w), unsigned(h));
            if (made && made->bits_per_pixel == 32) {
                const size_t bytes = size_t(made->bytes_per_line) * size_t(h);
                seg.info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
                if (seg.info.shmid >= 0) {
                    seg.info.shmaddr = made->data = static_cast<char*>(shmat(seg.info.shmid, nullptr, 0));
                    seg.info.readOnly = False;
                    bool failed = made->data == reinterpret_cast<char*>(-1);
                    if (!failed) failed = trapped(display, [&] { XShmAttach(display, &seg.info); });
                    // Marked for removal at once: the segment goes away with its last user.
                    shmctl(seg.info.shmid, IPC_RMID, nullptr);
                    if (!failed) {
                        seg.image = made;
                        seg.bytes = bytes;
                        made = nullptr;
                    } else if (made->data != reinterpret_cast<char*>(-1)) {
                        shmdt(made->data);
                    }
                }
            }
            if (made) {
                made->data = nullptr;
                XDestroyImage(made);
                g_conn.shm = false; // the server cannot share memory with us: plain requests from now on
            }
        }
        if (seg.image && !trapped(display, [&] { XShmGetImage(display, drawable, seg.image, x0, y0, AllPlanes); }))
            return seg.image;
    }
    return nullptr;
}

} // namespace

int scScreenOpen(const char* displayName) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const std::string wanted = displayName ? displayName : "";
    if (g_conn.display && g_conn.name == wanted) return 0;
    close_locked();
    // Grabs, the change watcher and the program's own windows use the library from several threads.
    static const bool threaded = XInitThreads() != 0;
    (void)threaded;
    Display* display = XOpenDisplay(displayName);
    if (!display) return -1;
    install_handler();
    g_conn.display = display;
    g_conn.name = wanted;
    g_conn.shm = XShmQueryExtension(display);
    int eventBase = 0, errorBase = 0;
    g_conn.fixes = XFixesQueryExtension(display, &eventBase, &errorBase);
    int major = 0, minor = 0;
    g_conn.composite = XCompositeQueryExtension(display, &eventBase, &errorBase) &&
                       XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
    return 0;
}

void scScreenClose() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    close_locked();
}

bool scScreenIsOpen() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return g_conn.display != nullptr;
}

int scDisplayCount() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return display_locked() ? int(displays_locked().size()) : 0;
}

int scDisplayBounds(int index, scRect* bounds) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    const std::vector<scRect> all = displays_locked();
    if (index < 0 || index >= int(all.size()) || !bounds) return -1;
    *bounds = all[size_t(index)];
    return 0;
}

int scDisplayName(int index, std::string* name) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display || !name || index < 0) return -1;
    int count = 0;
    int eventBase = 0, errorBase = 0;
    std::vector<std::string> names;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
            for (int i = 0; i < count; ++i) {
                char* text = monitors[i].name ? XGetAtomName(display, monitors[i].name) : nullptr;
                std::string n = text ? text : "";
                if (text) XFree(text);
                if (monitors[i].primary)
                    names.insert(names.begin(), n);
                else
                    names.push_back(n);
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (names.empty()) names.push_back("screen");
    if (index >= int(names.size())) return -1;
    *name = names[size_t(index)].empty() ? std::string("display ") + std::to_string(index + 1)
                                         : names[size_t(index)];
    return 0;
}

uint32_t scDisplayID(int index) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display || index < 0) return 0;
    int count = 0;
    int eventBase = 0, errorBase = 0;
    std::vector<uint32_t> ids;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
            for (int i = 0; i < count; ++i) {
                const uint32_t id = monitors[i].name ? uint32_t(monitors[i].name) : uint32_t(i + 2);
                if (monitors[i].primary)
                    ids.insert(ids.begin(), id);
                else
                    ids.push_back(id);
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (ids.empty()) ids.push_back(1);
    return index < int(ids.size()) ? ids[size_t(index)] : 0;
}

int scGrab(const scRect& area, void* pixels, int rowBytes, bool bottomUp) {
    if (!pixels || area.width <= 0 || area.height <= 0 || rowBytes < area.width * 4) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display) return -1;
    Screen* screen = DefaultScreenOfDisplay(display);
    Window root = RootWindowOfScreen(screen);
    // The server refuses pictures that reach beyond the root window: grab the
    // visible part and leave the rest black.
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + area.width, WidthOfScreen(screen));
    const int y1 = std::min(area.y + area.height, HeightOfScreen(screen));
    auto* out = static_cast<unsigned char*>(pixels);
    auto blacken = [&](unsigned char* row) {
        auto* words = reinterpret_cast<uint32_t*>(row);
        std::fill(words, words + area.width, 0xFF000000u);
    };
    if (x1 <= x0 || y1 <= y0) {
        for (int row = 0; row < area.height; ++row)
            blacken(out + size_t(row) * size_t(rowBytes));
        return 0;
    }
    const int w = x1 - x0, h = y1 - y0;
    XImage* image = nullptr;
    bool fromShm = false;
    if (XImage* shared = shm_get_locked(display, screen, root, x0, y0, w, h)) {
        image = shared;
        fromShm = true;
    }
    if (!image) {
        trapped(display, [&] {
            image = XGetImage(display, root, x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        });
        if (!image) return -1;
        if (image->bits_per_pixel != 32) {
            XDestroyImage(image);
            return -1;
        }
    }
    const bool partial = w != area.width || h != area.height;
    for (int row = 0; row < area.height; ++row) {
        const int outRow = bottomUp ? area.height - 1 - row : row;
        unsigned char* dst = out + size_t(outRow) * size_t(rowBytes);
        if (partial) blacken(dst);
        const int srcRow = area.y + row - y0;
        if (srcRow < 0 || srcRow >= h) continue;
        const auto* src =
            reinterpret_cast<const uint32_t*>(image->data + size_t(srcRow) * size_t(image->bytes_per_line));
        auto* words = reinterpret_cast<uint32_t*>(dst) + (x0 - area.x);
        for (int x = 0; x < w; ++x)
            words[x] = src[x] | 0xFF000000u;
    }
    if (!fromShm) XDestroyImage(image);
    return 0;
}

int scCursor(scCursorImage* cursor) {
    if (!cursor) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display || !g_conn.fixes) return -1;
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return -1;
    const bool empty = image->width == 0 || image->height == 0;
    if (!empty) {
        cursor->x = image->x;
        cursor->y = image->y;
        cursor->hotX = image->xhot;
        cursor->hotY = image->yhot;
        cursor->width = image->width;
        cursor->height = image->height;
        cursor->serial = image->cursor_serial;
        const size_t n = size_t(image->width) * size_t(image->height);
        cursor->pixels.resize(n);
        // The server hands 32-bit ARGB words in longs: in memory the low word is B, G, R, A.
        for (size_t i = 0; i < n; ++i)
            cursor->pixels[i] = uint32_t(image->pixels[i] & 0xFFFFFFFFul);
    }
    XFree(image);
    return empty ? -1 : 0;
}

int scWindows(std::vector<scWindowInfo>* windows) {
    if (!windows) return -1;
    windows->clear();
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display) return -1;
    Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    std::vector<Window> list;
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, clientList, 0, 65536, False, XA_WINDOW, &actual, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (actual == XA_WINDOW && format == 32)
                list.assign(reinterpret_cast<Window*>(data), reinterpret_cast<Window*>(data) + count);
            XFree(data);
        }
    }
    if (list.empty()) {
        // No window manager: the root's children in stacking order.
        Window rootOut = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootOut, &parent, &children, &count) && children) {
            list.assign(children, children + count);
            XFree(children);
        }
    }
    for (Window w : list) {
        XWindowAttributes attributes;
        bool gone = trapped(display, [&] {
            if (!XGetWindowAttributes(display, w, &attributes)) g_xerror.store(1);
        });
        if (gone || attributes.map_state != IsViewable || attributes.c_class == InputOnly) continue;
        scWindowInfo info;
        info.id = w;
        info.title = property_text(display, w, wmName, utf8);
        if (info.title.empty()) info.title = property_text(display, w, XA_WM_NAME, XA_STRING);
        info.pid = int(property_cardinal(display, w, wmPid, 0));
        info.program = program_of(info.pid);
        windows->push_back(std::move(info));
    }
    return 0;
}

int scActiveWindow(unsigned long* window) {
    if (!window) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display) return -1;
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &actual,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (actual == XA_WINDOW && format == 32 && count == 1) found = reinterpret_cast<Window*>(data)[0];
        XFree(data);
    }
    if (!found) {
        int revert = 0;
        XGetInputFocus(display, &found, &revert);
        if (found == PointerRoot || found == None) found = 0;
    }
    if (!found) return -1;
    *window = found;
    return 0;
}

int scRaiseWindow(unsigned long window) {
    if (!window) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display) return -1;
    const bool failed = trapped(display, [&] {
        XRaiseWindow(display, Window(window));
        XSetInputFocus(display, Window(window), RevertToParent, CurrentTime);
    });
    return failed ? -1 : 0;
}

int scWindowBounds(unsigned long window, scRect* bounds) {
    if (!bounds || !window) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display) return -1;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    const bool failed = trapped(display, [&] {
        if (!XGetWindowAttributes(display, Window(window), &attributes) ||
            !XTranslateCoordinates(display, Window(window), attributes.root, 0, 0, &x, &y, &child))
            g_xerror.store(1);
    });
    if (failed || attributes.map_state != IsViewable) return -1;
    *bounds = scRect{x, y, attributes.width, attributes.height};
    return 0;
}

int scGrabWindow(unsigned long window, std::vector<uint32_t>* pixels, int* width, int* height) {
    if (!window || !pixels || !width || !height) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    Display* display = display_locked();
    if (!display) return -1;
    XWindowAttributes attributes;
    if (trapped(display, [&] {
            if (!XGetWindowAttributes(display, Window(window), &attributes)) g_xerror.store(1);
        }) ||
        attributes.map_state != IsViewable || attributes.c_class == InputOnly || attributes.width <= 0 ||
        attributes.height <= 0)
        return -1;
    const int w = attributes.width, h = attributes.height;
    XImage* image = nullptr;
    bool fromShm = false;
    if (g_conn.composite) {
        // Automatic redirection keeps the screen as it was and gives the window
        // an off-screen copy that stays whole under other windows.
        if (std::find(g_conn.redirected.begin(), g_conn.redirected.end(), window) == g_conn.redirected.end()) {
            if (!trapped(display, [&] { XCompositeRedirectWindow(display, Window(window), CompositeRedirectAutomatic); })) {
                // Closed windows lose their redirection with them: the oldest entries are let go.
                if (g_conn.redirected.size() >= 256) g_conn.redirected.erase(g_conn.redirected.begin());
                g_conn.redirected.push_back(window);
            }
        }
        Pixmap pixmap = 0;
        if (!trapped(display, [&] { pixmap = XCompositeNameWindowPixmap(display, Window(window)); }) && pixmap) {
            fromShm = true;
            image = shm_get_locked(display, DefaultScreenOfDisplay(display), pixmap, attributes.border_width,
                                   attributes.border_width, w, h);
            if (!image) {
                fromShm = false;
                trapped(display, [&] {
                    image = XGetImage(display, pixmap, attributes.border_width, attributes.border_width,
                                      unsigned(w), unsigned(h), AllPlanes, ZPixmap);
                });
            }
            XFreePixmap(display, pixmap);
        }
    }
    if (!image)
        trapped(display, [&] { image = XGetImage(display, Window(window), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap); });
    if (!image) return -1;
    if (image->bits_per_pixel != 32) {
        XDestroyImage(image);
        return -1;
    }
    pixels->resize(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(image->data + size_t(row) * size_t(image->bytes_per_line));
        uint32_t* dst = pixels->data() + size_t(row) * size_t(w);
        for (int x = 0; x < w; ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    if (!fromShm) XDestroyImage(image);
    *width = w;
    *height = h;
    return 0;
}

// ---- changed areas ----

namespace {

struct watcher {
    scChangeProc proc;
    void* client;
};

// One reporting thread with its own stop flag and wake-up pipe: a thread that
// is being stopped and the next one started meanwhile never share either.
struct watchThread {
    std::thread thread;
    std::atomic<bool> running{true};
    int wake[2] = {-1, -1};
};

std::mutex g_watchLock;
std::vector<watcher> g_watchers;
watchThread* g_watch = nullptr;

void watch_loop(watchThread* self, Display* display, int damageEvent) {
    Window root = DefaultRootWindow(display);
    Damage damage = XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);
    std::vector<scRect> areas;
    while (self->running.load()) {
        if (!XPending(display)) {
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {self->wake[0], POLLIN, 0}};
            if (poll(fds, 2, 200) < 0) continue;
            if (fds[1].revents) break;
            if (!XPending(display)) continue;
        }
        areas.clear();
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
                areas.push_back(
                    scRect{notify->area.x, notify->area.y, notify->area.width, notify->area.height});
            }
        }
        if (areas.empty()) continue;
        std::lock_guard<std::mutex> hold(g_watchLock);
        if (!self->running.load()) break;
        for (const watcher& w : g_watchers)
            w.proc(w.client, areas.data(), int(areas.size()));
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
}

} // namespace

int scWatchChanges(scChangeProc proc, void* client) {
    if (!proc) return -1;
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> hold(g_lock);
        if (!display_locked()) return -1;
        name = g_conn.name;
    }
    std::lock_guard<std::mutex> hold(g_watchLock);
    if (!g_watch) {
        // A connection of its own: its events arrive without the grabs' lock.
        Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        if (!display) return -1;
        install_handler();
        int eventBase = 0, errorBase = 0;
        auto* made = new watchThread;
        if (!XDamageQueryExtension(display, &eventBase, &errorBase) || pipe(made->wake) != 0) {
            XCloseDisplay(display);
            delete made;
            return -1;
        }
        int major = 1, minor = 1;
        XDamageQueryVersion(display, &major, &minor);
        made->thread = std::thread(watch_loop, made, display, eventBase);
        g_watch = made;
    }
    g_watchers.push_back(watcher{proc, client});
    return 0;
}

void scUnwatchChanges(scChangeProc proc, void* client) {
    watchThread* stopping = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_watchLock);
        auto it = std::find_if(g_watchers.begin(), g_watchers.end(),
                               [&](const watcher& w) { return w.proc == proc && w.client == client; });
        if (it != g_watchers.end()) g_watchers.erase(it);
        if (!g_watchers.empty() || !g_watch) return;
        stopping = g_watch;
        g_watch = nullptr;
        stopping->running.store(false);
        if (write(stopping->wake[1], "x", 1) < 0) {
        }
    }
    if (stopping->thread.joinable()) stopping->thread.join();
    close(stopping->wake[0]);
    close(stopping->wake[1]);
    delete stopping;
}
