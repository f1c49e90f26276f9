#pragma once

// Names a module's function so the linker keeps that module, with its static
// registration, in whatever links this object.
class zBootIncludeModule {
public:
    explicit zBootIncludeModule(void (*module)()) {
        if (module) module();
    }
};
