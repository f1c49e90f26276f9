#pragma once

#include "zRecord.h"

// The render engine's boot module, code 'TISK'. Registered when the program
// image loads; zBoot::Startup starts it after the core module.
class roTisk {
public:
    static constexpr int kCode = static_cast<int>(z4CC("TISK"));

    static void boot_Startup();
    static void boot_Shutdown();
    // Registers the event keys' names with the process-wide string ids.
    static void string_defines();
    // Called by the engine's long-running threads around their bodies.
    static void BeginThreadUsage();
    static void EndThreadUsage();
};
