#include "zDebug_posix_signal.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

std::atomic<zDebug_posix_signal::Hook> g_hook{nullptr};

void call_hook(zDebug_posix_signal::Hook hook, const char* format, ...) {
    va_list args;
    va_start(args, format);
    hook(format, args);
    va_end(args);
}

void crash_handler(int sig) {
    zDebug_posix_signal::Hook hook = g_hook.load();
    if (hook) call_hook(hook, zDebug_posix_signal::MessageForSignal(sig));
    // End the process as it would have ended without us.
    signal(sig, SIG_DFL);
    raise(sig);
}

const int kCrashSignals[] = {SIGILL, SIGFPE, SIGBUS, SIGSEGV};

} // namespace

const char* zDebug_posix_signal::MessageForSignal(int sig) {
    switch (sig) {
    case SIGILL:
        return "Illegal Instruction detected.\n";
    case SIGFPE:
        return "Floating Point Exception detected.\n";
    case SIGBUS:
        return "Bus Error detected.\n";
    case SIGSEGV:
        return "Segment Fault detected.\n";
    default:
        return "Crash detected.\n";
    }
}

zDebug_posix_signal::zDebug_posix_signal(Hook hook) {
    g_hook.store(hook);
    struct sigaction ours;
    std::memset(&ours, 0, sizeof(ours));
    ours.sa_handler = crash_handler;
    sigemptyset(&ours.sa_mask);
    for (int sig : kCrashSignals) {
        struct sigaction previous;
        if (sigaction(sig, &ours, &previous) != 0) continue;
        // A signal someone already handles (or ignores) keeps its handler.
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL) continue;
        sigaction(sig, &previous, nullptr);
    }
}

zDebug_posix_signal::~zDebug_posix_signal() {
    g_hook.store(nullptr);
}

void zDebug_posix_signal::SetHook(Hook hook) {
    g_hook.store(hook);
}
