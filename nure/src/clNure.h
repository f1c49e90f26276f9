#pragma once

class zBoot;

// The picture library's boot module, code 'Nurl'. Loading the library
// registers it; starting it (after the core module) registers the record
// names that font tables, GUI records and title descriptions use, so their
// XML attributes map to the ids the library reads.
class clNure {
public:
    static constexpr int kModuleID = 0x4E75726C; // 'Nurl'

    // Registers the module with the boot; modules that need this one name it
    // when they declare their dependency.
    static void boot_Module();
    static void boot_Startup();
    static void boot_Shutdown();
    // Adds the library's names to the process-wide string-id registry.
    static void string_defines();

    // Nothing reads it.
    static int gToken;
};

// The registration made when the library is loaded.
extern zBoot gclNure_Bootstrap;
