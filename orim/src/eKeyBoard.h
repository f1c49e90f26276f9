#pragma once

// Keyboard helpers of the framework: modifier state in the framework's bits
// and the hot-key texts of key maps and menus.
class eKeyBoard {
public:
    // Modifier bits of a hot key.
    enum : int { kControl = 1, kShift = 2, kCommand = 4, kOption = 8 };
    // Framework key codes of the special keys.
    enum : int {
        kKeyEnter = 3,
        kKeyBackspace = 8,
        kKeyReturn = 13,
        kKeyEscape = 27,
        kKeyLeft = 28,
        kKeyRight = 29,
        kKeyUp = 30,
        kKeyDown = 31,
        kKeyF1 = 193,
        kKeyF9 = 201
    };
    enum : unsigned { kReadState = 1 };

    // With kReadState, the modifiers held down now; otherwise none.
    explicit eKeyBoard(unsigned flags = 0);
    ~eKeyBoard() {}

    // Reads the modifiers held down now.
    void GetState();
    int Modifiers() const { return fModifiers; }

    // Platform event modifier flags (control bit 18, shift 17, option 19,
    // command 20) to framework bits; other flags are dropped.
    static int ConvertModifier_CocoaToOrim(unsigned flags);
    // Drag operation flags (4 → control, 2 → option, 16 → command).
    static int ConvertDrag_CocoaToOrim(unsigned flags);
    static int Convert_OsToOrim(int) { return 0; }
    // The modifier keys held down now.
    static int GetModifiers();
    // The modifier keys held down now, named by their caps (the Control key
    // gives kControl), read without waiting for an event: the keys a user
    // holds while the program starts.
    static int HeldKeys();
    // Whether the key with that virtual code is down now.
    static bool is_key_down(int keyCode);
    // The same, but false unless this application is the active one.
    static bool IsKeyDown(int keyCode);
    // The key as a one-character text (its low byte and a terminating zero).
    static void KeyToMenuItemStr64(char* buffer, int key);
    // Parses a hot-key text ("c-x", "as-z", "a-F5", "-F1", "o-arl", "esc",
    // "--x"): 0 with the key and modifiers, -1 when it names no key.
    static int ParseHotkeyString(const char* text, int* key, int* modifiers);

private:
    int fModifiers = 0;
};
