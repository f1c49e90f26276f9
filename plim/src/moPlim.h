#pragma once

#include "zRecord.h"

// The output library's boot module, code 'plim'. Registered when the library
// is loaded; zBoot::Startup starts it after the core module.
class moPlim {
public:
    static constexpr int kCode = static_cast<int>(z4CC("plim"));

    static void boot_Startup();
    static void boot_Shutdown();
    // Does nothing: a module that needs this one started first passes it to
    // zBoot::Depends with kCode.
    static void boot_Module();
    // Registers the media record names with the process-wide string ids.
    static void string_defines();
    // For threads that start or stop using the library; nothing to do.
    static void BeginThreadUsage();
    static void EndThreadUsage();
};
