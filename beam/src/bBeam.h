#pragma once

// The show-model module of the application ('BEAM'): at its boot the names of
// the preference keys are registered, so the preference file stores them by name.
class bBeam {
public:
    static constexpr int kCode = 0x4245414D; // 'BEAM'
    static void boot_Module();
    static void boot_Startup();
    static void boot_Shutdown();
};
