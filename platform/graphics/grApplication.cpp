#include "grApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_lock;

// Qt keeps references to the argument count and vector for the application's life.
int g_argc = 1;
char g_name[] = "halvane";
char* g_argv[] = {g_name, nullptr};

bool have_display() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

bool grEnsureGuiApplication() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    std::lock_guard<std::mutex> hold(g_lock);
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing) return qobject_cast<QGuiApplication*>(existing) != nullptr;
    // Without a display the default platform would abort the process.
    const char* platform = getenv("QT_QPA_PLATFORM");
    if ((!platform || !*platform) && !have_display()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never deleted: pictures and fonts may be used until the process exits.
    new QGuiApplication(g_argc, g_argv);
    return QCoreApplication::instance() != nullptr;
}
