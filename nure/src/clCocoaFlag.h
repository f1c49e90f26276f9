#pragma once

#include <atomic>

// Whether the program draws through the native application framework: true
// from load. Kept for the callers that ask; picture operations ignore it.
extern std::atomic<bool> g_UseCocoa;

bool isUsingCocoaFramework();
void setUseCocoaFramework(bool use);
