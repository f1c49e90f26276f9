#pragma once

// Keyboard helpers of the framework: hot-key texts of key maps and menus.
class eKeyBoard {
public:
    // Modifier bits of a hot key.
    enum : int { kControl = 1, kShift = 2, kCommand = 4, kOption = 8 };

    // Parses a hot-key text ("c-x", "as-z", "a-F5", "-F1", "o-arl", "esc",
    // "--x"): 0 with the key and modifiers, -1 when it names no key.
    static int ParseHotkeyString(const char* text, int* key, int* modifiers);
};
