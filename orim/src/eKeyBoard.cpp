#include "eKeyBoard.h"

#include <cctype>
#include <cstring>

#include "zString.h"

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
