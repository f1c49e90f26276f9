#pragma once

// The boot module of the HTTP module, code 'CHLT'. It starts after the core
// module and declares the module's error range.
class cVidevodar {
public:
    static constexpr int kCode = 0x43484C54; // 'CHLT'
    static constexpr int kFirstError = -21000;
    static constexpr int kLastError = -8999;

    static void boot_Startup();
    static void boot_Shutdown();
    // Does nothing: modules that depend on this one name it.
    static void boot_Module();
    // True between boot_Startup and boot_Shutdown.
    static bool IsStarted();
};
