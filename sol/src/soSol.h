#pragma once

// The scene graph's boot module, code 'SOL_': registers the names of the
// layer object settings keys after the core module started.
class soSol {
public:
    static constexpr int kCode = 0x534F4C5F; // 'SOL_'

    static void boot_Startup();
    static void boot_Shutdown();
    // Does nothing: naming it keeps this module in the link.
    static void boot_Module();
};
