// Hot-key texts of key maps and menus.
#include "eKeyBoard.h"

#include <gtest/gtest.h>

#include <string>

TEST(eKeyBoardTest, ParsesHotKeyTexts) {
    const struct {
        const char* text;
        int result;
        int key;
        int modifiers;
    } cases[] = {
        {"c-x", 0, 'x', eKeyBoard::kControl},
        {"as-z", 0, 'z', eKeyBoard::kCommand | eKeyBoard::kShift},
        {"a-F5", 0, 197, eKeyBoard::kCommand},
        {"-F1", 0, 193, 0},
        {"o-arl", 0, 28, eKeyBoard::kOption},
        {"a-ArD", 0, 31, eKeyBoard::kCommand},
        {"esc", 0, 27, 0},
        {"RTN whatever", 0, 13, 0},
        {"--x", 0, 'x', 0},
        {"-x", -1, 0, 0}, // a leading "-" must be doubled
        {"x-", -1, 0, 0}, // no modifier letters, no key
        {"a-", -1, 0, eKeyBoard::kCommand},
        {"q", -1, 0, 0},      // too short: outputs untouched
        {"Cx-y", -1, 'y', 0}, // upper-case letters are no modifiers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int key = -5, mods = -5;
        EXPECT_EQ(eKeyBoard::ParseHotkeyString(c.text, &key, &mods), c.result);
        if (std::string(c.text) == "q") {
            EXPECT_EQ(key, -5);
            continue;
        }
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(mods, c.modifiers);
    }
    int key = 0, mods = 0;
    EXPECT_EQ(eKeyBoard::ParseHotkeyString(nullptr, &key, &mods), -1);
}
