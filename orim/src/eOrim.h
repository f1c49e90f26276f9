#pragma once

// The GUI framework's boot module, code 'eOrm'. Loading the library registers
// it; starting it (after the core and picture modules) registers the GUI
// vocabulary and brings up the framework's process-wide services.
class eOrim {
public:
    static constexpr int kModuleID = 0x654F726D; // 'eOrm'

    static void boot_Startup();
    static void boot_Shutdown();
    // Registers the record-id names that GUI descriptions and the
    // framework's own records use; keeps nothing.
    static void string_defines();
    // Does nothing: naming it keeps this module (and its registration) in the link.
    static void boot_Module();
};
