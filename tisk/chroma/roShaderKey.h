#pragma once

#include "zTean.h"

#include <cstdlib>

// The key "tisk.dat" is enciphered under: the setting TiskShaderKey (from the
// environment) when given, else the key the file is built with.
inline zTeanKey roShaderKey() {
    const char* setting = std::getenv("TiskShaderKey");
    return zTeanKey(setting && *setting ? setting : "tisk.shaders.v1");
}
