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

TEST(eKeyBoardTest, NamesAreReadOnlyWhereTheyAreLookedFor) {
    const struct {
        const char* text;
        int result;
        int key;
        int modifiers;
    } cases[] = {
        {"escape", 0, 27, 0},                   // only the first three characters count
        {"c-esc", 0, 'e', eKeyBoard::kControl}, // whole-text names only at the start
        {"a-f5", 0, 'f', eKeyBoard::kCommand},  // function keys need an upper-case F
        {"a-F0", 0, 'F', eKeyBoard::kCommand},
        {"cs-a", 0, 'a', eKeyBoard::kControl | eKeyBoard::kShift},
        {"c-", -1, 0, eKeyBoard::kControl},
        {"x-y", -1, 'y', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int key = -5, mods = -5;
        EXPECT_EQ(eKeyBoard::ParseHotkeyString(c.text, &key, &mods), c.result);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(mods, c.modifiers);
    }
    int key = -5, mods = -5;
    EXPECT_EQ(eKeyBoard::ParseHotkeyString("c", &key, &mods), -1);
    EXPECT_EQ(key, -5);
}

TEST(eKeyBoardTest, PlatformFlagsBecomeFrameworkBits) {
    // Control 1 << 18, shift 1 << 17, option 1 << 19, command 1 << 20; caps lock and the keypad drop out.
    EXPECT_EQ(eKeyBoard::ConvertModifier_CocoaToOrim((1u << 20) | (1u << 19)), 12);
    EXPECT_EQ(eKeyBoard::ConvertModifier_CocoaToOrim((1u << 18) | (1u << 17) | (1u << 16) | (1u << 21)), 3);
    EXPECT_EQ(eKeyBoard::ConvertModifier_CocoaToOrim(0), 0);
    EXPECT_EQ(eKeyBoard::ConvertDrag_CocoaToOrim(4 | 2 | 16), 1 | 8 | 4);
    EXPECT_EQ(eKeyBoard::ConvertDrag_CocoaToOrim(1 | 8), 0);
    EXPECT_EQ(eKeyBoard::Convert_OsToOrim(0x55), 0);
    char text[64] = "unchanged";
    eKeyBoard::KeyToMenuItemStr64(text, 0x100 | 'n');
    EXPECT_STREQ(text, "n");
    // No application: no key is down.
    EXPECT_FALSE(eKeyBoard::IsKeyDown(59));
    EXPECT_EQ(eKeyBoard(eKeyBoard::kReadState).Modifiers(), 0);
}
