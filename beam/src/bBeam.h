#pragma once

// The show-model module of the application ('BEAM'). Its start registers the
// names of the show model's record keys and preference keys, so records store
// them by name, and declares the module's error range; its stop frees what the
// show model keeps for the whole process.
class bBeam {
public:
    static constexpr int kCode = 0x4245414D; // 'BEAM'
    static constexpr int kErrorFirst = -11000;
    static constexpr int kErrorLast = -8999;
    static constexpr const char* kErrorRangeName = "beam errors";

    static void boot_Module();
    static void boot_Startup();
    static void boot_Shutdown();

    // Registers the names of the show model's keys (part of the start).
    static void RegisterKeyNames();
    // "beam errors" for a code of the module's range, else null.
    static const char* ErrorRangeName(int code);
};
