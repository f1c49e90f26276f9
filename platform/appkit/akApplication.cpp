#include "appkit/akApplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>

#include "appkit/akMenu.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grImage.h"

namespace {

akApplication* gShared = nullptr;

// The toolkit keeps references to the argument count and vector for its life.
int gArgc = 1;
char gName[] = "Halvane";
char* gArgv[] = {gName, nullptr};

std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return (status == 0 && out) ? std::string(out.get()) : std::string(name ? name : "");
}

// The toolkit's application: an exception thrown by an event handler is
// reported here instead of tearing the program down.
class akQApplication : public QApplication {
public:
    akQApplication() : QApplication(gArgc, gArgv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (gShared) gShared->handle_exception_in_loop(demangle(typeid(e).name()).c_str(), e.what());
        } catch (...) {
            if (gShared) gShared->handle_exception_in_loop("unknown exception", "");
        }
        return false;
    }
};

bool have_display() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::vector<akApplication::StackFrame> call_stack() {
    void* frames[64];
    int count = backtrace(frames, 64);
    std::vector<akApplication::StackFrame> out;
    for (int i = 1; i < count; ++i) {
        akApplication::StackFrame f;
        f.address = reinterpret_cast<unsigned long long>(frames[i]);
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_sname)
            f.symbol = demangle(info.dli_sname);
        else
            f.symbol = "???";
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace

akApplication::akApplication() = default;

akApplication::~akApplication() {
    if (gShared == this) gShared = nullptr;
}

int akApplication::Initialize(akApplication* app) {
    if (!app) return -1;
    if (gShared) {
        std::fprintf(stderr, "akApplication: the shared application exists already\n");
        return -1;
    }
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing && !qobject_cast<QApplication*>(existing)) {
        std::fprintf(stderr, "akApplication: a toolkit application without windows was made first\n");
        return -1;
    }
    if (!existing) {
        const char* platform = getenv("QT_QPA_PLATFORM");
        if ((!platform || !*platform) && !have_display()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new akQApplication(); // lives until the process ends
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        std::fprintf(stderr, "akApplication: the toolkit's event loop is not GLib's (is QT_NO_GLIB set?); "
                             "run-loop timers and main-thread posts would never fire\n");
        return -1;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    // The run loop of the main thread is made on this thread.
    fdRunLoop::Main();
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState state) {
        if (gShared) gShared->application_state_changed(state == Qt::ApplicationActive);
    });
    gShared = app;
    return 0;
}

akApplication* akApplication::Shared() {
    return gShared;
}

void akApplication::Destroy() {
    akApplication* app = gShared;
    gShared = nullptr;
    delete app;
}

void akApplication::AddFileToOpenAtLaunch(const char* path) {
    if (path && *path) fLaunchFiles.emplace_back(path);
}

void akApplication::finish_launching() {
    fLaunched = true;
    if (fDelegate) fDelegate->ApplicationWillFinishLaunching();
    std::vector<std::string> files;
    files.swap(fLaunchFiles);
    for (const std::string& path : files)
        if (fDelegate) fDelegate->ApplicationOpenFile(path.c_str());
    if (fDelegate) fDelegate->ApplicationDidFinishLaunching();
}

void akApplication::Run() {
    if (!fLaunched) finish_launching();
    if (fStopPending) {
        fStopPending = false;
        return;
    }
    ++fDepth;
    if (fDepth == 1) {
        fLoops.push_back(nullptr); // the application's own loop
        QApplication::exec();
    } else {
        QEventLoop loop;
        fLoops.push_back(&loop);
        loop.exec();
    }
    fLoops.pop_back();
    --fDepth;
}

void akApplication::Stop() {
    if (!fdRunLoop::Main()->IsCurrent()) {
        fdRunLoop::Main()->Post([] {
            if (gShared) gShared->Stop();
        });
        return;
    }
    if (fDepth == 0) {
        fStopPending = true;
        return;
    }
    void* innermost = fLoops.back();
    if (innermost)
        static_cast<QEventLoop*>(innermost)->exit(0);
    else
        QCoreApplication::exit(0);
}

void akApplication::Terminate() {
    int reply = fDelegate ? fDelegate->ApplicationShouldTerminate() : akApplicationDelegate::kTerminateNow;
    if (reply != akApplicationDelegate::kTerminateNow) return;
    if (fDelegate) fDelegate->ApplicationWillTerminate();
    Stop();
}

void akApplication::SetApplicationIconImage(grImage* image) {
    if (!image) return;
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(image, &rowBytes);
    int w = grImageGetWidth(image);
    int h = grImageGetHeight(image);
    if (!pixels || w <= 0 || h <= 0) return;
    QImage copy = QImage(pixels, w, h, rowBytes, QImage::Format_ARGB32_Premultiplied).copy();
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(copy)));
}

bool akApplication::SendAction(akMenuItem* item, akMenuTarget* target) {
    if (!target) return false;
    target->PerformAction(item);
    return true;
}

void akApplication::ReportException(const std::string& name, const std::string& reason,
                                    const std::vector<StackFrame>& stack) {
    std::fprintf(stderr, "exception in the event loop: %s: %s\n", name.c_str(), reason.c_str());
    for (const StackFrame& f : stack)
        std::fprintf(stderr, "0x%016llX %s\n", f.address, f.symbol.c_str());
}

void akApplication::handle_exception_in_loop(const char* name, const char* reason) {
    try {
        ReportException(name ? name : "", reason ? reason : "", call_stack());
    } catch (...) {
        std::fprintf(stderr, "akApplication: reporting an exception failed\n");
    }
}

void akApplication::application_state_changed(bool active) {
    if (active == fActive) return;
    fActive = active;
    if (!fDelegate) return;
    if (active) {
        fDelegate->ApplicationWillBecomeActive();
        fDelegate->ApplicationDidBecomeActive();
    } else {
        fDelegate->ApplicationWillResignActive();
        fDelegate->ApplicationDidResignActive();
    }
}

namespace {
std::atomic<int> gBeeps{0};
} // namespace

void akApplication::Beep() {
    ++gBeeps;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

int akApplication::BeepCount() {
    return gBeeps.load();
}
