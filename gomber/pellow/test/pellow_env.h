// One private X server and the core library's boot for the whole test program.
#pragma once

#include "pellow_x11_support.h"

namespace pellowtest {

inline Xvfb* g_xvfb = nullptr;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

// The display name, starting the server and the core library on first use.
const std::string& DisplayName();
// The core library alone, for tests that need no X server.
void BootCore();

} // namespace pellowtest
