// The real window's keyboard table: every key the game reads gives its virtual-key code.
#include "platform/realwindow.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Each row names a key as SDL does and gives the set of codes platformvirtualkeys must return for
// it. Comparing sets ignores their order, so a shift key may report both of its codes in any
// order. An empty set means the name gives no code at all.
TEST(KeyMap, EveryKeyTheGameReads)
{
    struct Row {
        const char *key; // as SDL names it
        std::set<int32_t> codes;
    } rows[] = {
        {"Return", {0x0D}},        {"Keypad Enter", {0x0D}}, {"Escape", {0x1B}},       {"Space", {0x20}},
        {"Backspace", {0x08}},     {"Left", {0x25}},         {"Up", {0x26}},           {"Right", {0x27}},
        {"Down", {0x28}},          {"Left Shift", {0x10, 0xA0}}, {"Right Shift", {0x10, 0xA1}},
        {"Left Ctrl", {0x11, 0xA2}}, {"Right Ctrl", {0x11, 0xA3}}, {"Left Alt", {0x12, 0xA4}},
        {"Left GUI", {0x5B}},      {"Right GUI", {0x5C}},    {"0", {0x30}},            {"1", {0x31}},
        {"9", {0x39}},             {"A", {0x41}},            {"Q", {0x51}},            {"Z", {0x5A}},
        {"F1", {0x70}},            {"Delete", {0x2E}},       {"Keypad 0", {0x60}},     {"Keypad 9", {0x69}},
        {"Application", {}},       {"not a key", {}},
    };
    for (const Row &r : rows) {
        int32_t codes[3];
        // Only the first n entries that the call reports are compared, so entries left unwritten
        // in codes never matter.
        int32_t n = platformvirtualkeys(r.key, codes);
        EXPECT_EQ(std::set<int32_t>(codes, codes + n), r.codes) << r.key;
    }
    // Every single letter A to Z must give exactly one code, equal to the character's own value:
    // "Q" gives 'Q'.
    for (char c = 'A'; c <= 'Z'; c++) {
        int32_t codes[3];
        ASSERT_EQ(platformvirtualkeys(std::string(1, c).c_str(), codes), 1) << c;
        EXPECT_EQ(codes[0], c);
    }
}

// platformkeychar gives the character a key types, or -1 when it types none here. Backspace gives
// 8, and both Enter keys give 13.
TEST(KeyMap, BackspaceAndEnterTypeCharacters)
{
    EXPECT_EQ(platformkeychar("Backspace"), 8);
    EXPECT_EQ(platformkeychar("Return"), 13);
    EXPECT_EQ(platformkeychar("Keypad Enter"), 13);
    EXPECT_EQ(platformkeychar("A"), -1); // letters arrive as text input instead
    EXPECT_EQ(platformkeychar("Escape"), -1);
}

} // namespace
