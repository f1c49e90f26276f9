#pragma once

// Writes a fault report of the faulting thread's stack to a file when the
// program dies of a fault signal (segmentation, bus, arithmetic, illegal
// instruction, abort), then lets the signal end the program as before.
class gnCrashHandler {
public:
    // The report path is copied; a later call replaces it.
    static void Install(const char* reportPath);
    static void Uninstall();
};
