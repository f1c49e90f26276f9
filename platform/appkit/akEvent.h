#pragma once

#include <string>

#include "appkit/akTypes.h"

class QKeyEvent;

// Modifier bits of events, as the framework's key handling expects them.
// On this platform the Ctrl key is "command", Alt is "option" and the
// Meta (logo) key is "control".
enum akModifierFlags : unsigned {
    akModifierCapsLock = 1u << 16,
    akModifierShift = 1u << 17,
    akModifierControl = 1u << 18,
    akModifierOption = 1u << 19,
    akModifierCommand = 1u << 20,
    akModifierNumericPad = 1u << 21,
    akModifierFunction = 1u << 23,
};

// Virtual key codes of the standard layout for the keys the framework names.
enum akKeyCode : unsigned short {
    akKeyReturn = 36,
    akKeyTab = 48,
    akKeySpace = 49,
    akKeyDelete = 51,
    akKeyEscape = 53,
    akKeyF5 = 96,
    akKeyF6 = 97,
    akKeyF7 = 98,
    akKeyF3 = 99,
    akKeyF8 = 100,
    akKeyF9 = 101,
    akKeyF11 = 103,
    akKeyF10 = 109,
    akKeyF12 = 111,
    akKeyHome = 115,
    akKeyPageUp = 116,
    akKeyForwardDelete = 117,
    akKeyF4 = 118,
    akKeyEnd = 119,
    akKeyF2 = 120,
    akKeyPageDown = 121,
    akKeyF1 = 122,
    akKeyLeftArrow = 123,
    akKeyRightArrow = 124,
    akKeyDownArrow = 125,
    akKeyUpArrow = 126,
    akKeyUnknown = 0xFFFF,
};

struct akEvent {
    enum Type {
        kKeyDown,
        kKeyUp,
        kFlagsChanged,
        kLeftMouseDown,
        kRightMouseDown,
        kLeftMouseDragged,
        kOther,
        kLeftMouseUp
    };
    Type type = kOther;
    unsigned short keyCode = akKeyUnknown;
    std::string characters;                  // UTF-8, what the key typed with its modifiers
    std::string charactersIgnoringModifiers; // UTF-8
    unsigned modifierFlags = 0;              // akModifierFlags
    akPoint locationInWindow;                // mouse events: the window's content, flipped
    akPoint locationOnScreen;                // mouse events: screen, origin at the first screen's bottom-left
    bool isRepeat = false;
    int clickCount = 1; // mouse downs: 2 for the second press of a double click

    // The toolkit's key event in these terms.
    static akEvent FromKeyEvent(const QKeyEvent& event);
    // The toolkit's modifier bits in these terms.
    static unsigned ModifierFlagsFromQt(unsigned qtModifiers);
    // The modifier keys held down now (asked of the display server).
    static unsigned CurrentModifierFlags();
    // Whether this process's application is the active one.
    static bool ApplicationIsActive();
    // The modifier keys held down now by the caps on the keyboard (a Control
    // key gives akModifierControl, Alt akModifierOption, the logo key
    // akModifierCommand), read from the display server's key map, so that it
    // is known before any event came: 0 without a display.
    static unsigned HeldModifierKeys();
};

// Virtual key codes of the modifier keys themselves.
enum akModifierKeyCode : unsigned short {
    akKeyCommand = 55,
    akKeyShift = 56,
    akKeyCapsLock = 57,
    akKeyOption = 58,
    akKeyControl = 59,
};
