#pragma once

#include <cstddef>

// Facts about the machine, as the core library asks for them.
namespace hsys {

// Processors online (at least 1).
int ProcessorCount();

enum {
    kCpuMMX = 1,
    kCpuSSE = 2,
    kCpuSSE2 = 4,
};

// The vector units of the first processor listed in /proc/cpuinfo (kCpu* bits).
int CpuFeatures();

// The kCpu* bits named on the first "flags" line of a /proc/cpuinfo text.
int ParseCpuFeatures(const char* text, size_t length);

} // namespace hsys
