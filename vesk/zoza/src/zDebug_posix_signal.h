#pragma once

#include <cstdarg>

// Crash-signal hook: installs a handler for SIGILL, SIGFPE, SIGBUS and SIGSEGV
// (each only where the signal still has its default action) that reports the
// crash through the hook and then ends the process with the same signal.
class zDebug_posix_signal {
public:
    typedef void (*Hook)(const char* format, va_list args);

    explicit zDebug_posix_signal(Hook hook);
    // The handlers stay installed; only the hook is cleared.
    ~zDebug_posix_signal();
    zDebug_posix_signal(const zDebug_posix_signal&) = delete;
    zDebug_posix_signal& operator=(const zDebug_posix_signal&) = delete;

    void SetHook(Hook hook);

    // The message the handler reports for a signal number.
    static const char* MessageForSignal(int signal);
};
