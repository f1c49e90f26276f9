#pragma once

// The module boot. Every library declares one static zBoot per module, so the
// module registers while the library is loaded; zBoot::Startup starts every
// registered module in registration order (each first starting the modules it
// names through Depends), zBoot::Shutdown stops them in the reverse of the
// order in which they finished starting. A module registered after Startup
// starts at once, inside its registration.
class zBoot {
public:
    // Registers a module; a code registered already keeps its first registration.
    zBoot(void (*start)(), void (*stop)(), int code);

    static void Startup();
    // From a module's start function: the module `code` runs before this returns.
    // A code nobody registered is ignored.
    static void Depends(int code, void (*module)());
    static void Shutdown();
};
