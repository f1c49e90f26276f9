// Kept out of the unity build: the X headers define names (None, Status, Bool)
// that the toolkit's headers use.
#include "appkit/akEvent.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

unsigned akEvent::HeldModifierKeys() {
    // A connection of its own: the toolkit's may be another platform's, or none yet.
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return 0;
    Display* display = XOpenDisplay(name);
    if (!display) return 0;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    auto down = [&](KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    unsigned flags = 0;
    if (down(XK_Control_L) || down(XK_Control_R)) flags |= akModifierControl;
    if (down(XK_Shift_L) || down(XK_Shift_R)) flags |= akModifierShift;
    if (down(XK_Alt_L) || down(XK_Alt_R)) flags |= akModifierOption;
    if (down(XK_Super_L) || down(XK_Super_R)) flags |= akModifierCommand;
    XCloseDisplay(display);
    return flags;
}
