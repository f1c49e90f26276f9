#pragma once

// The plug-in's messages to the host's log, through a per-call-site throttle: a call site logs its
// first `min` messages, is then silent, and every (max - min + 2)th message after that is logged
// marked with the number it stands for; five seconds of silence start the site over.

#include "HVPSourceSDK.h"

namespace AV {

// Installs the host's callback and the limits; a null callback ends logging (and forgets the sites).
void setLog(HVP_LogCallback callback, void* context, int max, int min);
void _aux_log(int level, int line, const char* file, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The limits the plug-in installs.
constexpr int kMaxLogCount = 400;
constexpr int kMinLogCount = 100;

} // namespace AV

#define AV_LOG(level, ...) AV::_aux_log(level, __LINE__, __FILE__, __VA_ARGS__)
