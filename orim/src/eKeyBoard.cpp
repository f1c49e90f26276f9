#include "eKeyBoard.h"

#include <cctype>
#include <cstring>

#include "appkit/akEvent.h"
#include "zString.h"

eKeyBoard::eKeyBoard(unsigned flags) {
    if (flags & kReadState) GetState();
}

void eKeyBoard::GetState() {
    fModifiers = ConvertModifier_CocoaToOrim(akEvent::CurrentModifierFlags());
}

int eKeyBoard::ConvertModifier_CocoaToOrim(unsigned flags) {
    int bits = 0;
    if (flags & akModifierControl) bits |= kControl;
    if (flags & akModifierShift) bits |= kShift;
    if (flags & akModifierCommand) bits |= kCommand;
    if (flags & akModifierOption) bits |= kOption;
    return bits;
}

int eKeyBoard::ConvertDrag_CocoaToOrim(unsigned flags) {
    int bits = 0;
    if (flags & 4) bits |= kControl;
    if (flags & 2) bits |= kOption;
    if (flags & 16) bits |= kCommand;
    return bits;
}

bool eKeyBoard::is_key_down(int keyCode) {
    // Only the modifier keys have a state the display server tells without an event.
    unsigned flags = akEvent::CurrentModifierFlags();
    switch (keyCode) {
    case akKeyControl:
        return flags & akModifierControl;
    case akKeyShift:
        return flags & akModifierShift;
    case akKeyCommand:
        return flags & akModifierCommand;
    case akKeyOption:
        return flags & akModifierOption;
    default:
        return false;
    }
}

bool eKeyBoard::IsKeyDown(int keyCode) {
    return akEvent::ApplicationIsActive() && is_key_down(keyCode);
}

int eKeyBoard::GetModifiers() {
    int bits = 0;
    if (is_key_down(akKeyControl)) bits |= kControl;
    if (is_key_down(akKeyShift)) bits |= kShift;
    if (is_key_down(akKeyCommand)) bits |= kCommand;
    if (is_key_down(akKeyOption)) bits |= kOption;
    return bits;
}

int eKeyBoard::HeldKeys() {
    const unsigned flags = akEvent::HeldModifierKeys();
    int bits = 0;
    if (flags & akModifierControl) bits |= kControl;
    if (flags & akModifierShift) bits |= kShift;
    if (flags & akModifierCommand) bits |= kCommand;
    if (flags & akModifierOption) bits |= kOption;
    return bits;
}

void eKeyBoard::KeyToMenuItemStr64(char* buffer, int key) {
    if (!buffer) return;
    buffer[0] = char(key & 0xFF);
    buffer[1] = 0;
}

int eKeyBoard::ParseHotkeyString(const char* text, int* key, int* modifiers) {
    if (!text || strlen(text) < 2 || !key || !modifiers) return -1;
    *key = 0;
    *modifiers = 0;
    static const struct {
        const char* name;
        int key;
    } kWhole[] = {{"esc", 27}, {"bks", 8}, {"rtn", 13}, {"ent", 3}};
    for (const auto& w : kWhole)
        if (strlen(text) >= 3 && zString::strncasecmp(text, w.name, 3) == 0) {
            *key = w.key;
            return 0;
        }
    const char* dash = strchr(text, '-');
    int mods = 0;
    for (const char* p = text; *p && p != dash; ++p) {
        switch (*p) {
        case 'c':
            mods |= kControl;
            break;
        case 's':
            mods |= kShift;
            break;
        case 'a':
            mods |= kCommand;
            break;
        case 'o':
            mods |= kOption;
            break;
        default:
            break;
        }
    }
    *modifiers = mods;
    int found = 0;
    if (dash) {
        const char* after = dash + 1;
        if (after[0] == 'F' && after[1] >= '1' && after[1] <= '9') {
            *key = 192 + (after[1] - '0');
            return 0;
        }
        if (strlen(after) >= 3) {
            static const struct {
                const char* name;
                int key;
            } kNamed[] = {{"arl", 28}, {"arr", 29}, {"aru", 30}, {"ard", 31}, {"bks", 8}};
            for (const auto& n : kNamed)
                if (tolower(static_cast<unsigned char>(after[0])) == n.name[0] &&
                    zString::strncasecmp(after + 1, n.name + 1, 2) == 0) {
                    *key = n.key;
                    return 0;
                }
        }
        if (dash == text) {
            // "--x": the key follows a second hyphen.
            if (after[0] == '-') found = static_cast<unsigned char>(after[1]);
        } else {
            found = static_cast<unsigned char>(after[0]);
        }
    }
    *key = found;
    if (mods) return found ? 0 : -1;
    return (found && text[0] == '-') ? 0 : -1;
}
