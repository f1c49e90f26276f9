#pragma once

// The core library's own boot module, code 'zoza': brings up the core runtime
// (threads, trace log, locks, record variables, string ids, sockets, observers)
// and registers the standard record-variable names.
class zZoza {
public:
    static constexpr int kCode = 0x7A6F7A61; // 'zoza'

    static void boot_Startup();
    static void boot_Shutdown();
    // Does nothing: naming it keeps this module in the link.
    static void boot_Module();
};
