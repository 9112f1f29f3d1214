/*
 * Feeds key events to consolekey and compares the codes it gives with a table of expected ones.
 * The same table serves both tests: the first passes its fields straight in as an event, the
 * second, built on Windows only, packs them into a console record and converts that first.
 * Expected codes are plain characters, a zero followed by a scan code for extended keys, or
 * nothing at all. Assertions at compile time tie the key and state constants to the Windows
 * headers, so the table holds the system's numbers on other platforms too.
 */
#include "os/conkeys.h"
#include "os/keys.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
// The numbers the translation reads are the system's own.
static_assert(vk_back == VK_BACK && vk_tab == VK_TAB && vk_shift == VK_SHIFT &&
              vk_control == VK_CONTROL && vk_menu == VK_MENU && vk_space == VK_SPACE);
// Of the function keys only F1 and F12 are compared; the table reaches those between by adding to
// vk_f1, as vk_f1 + 9 for F10.
static_assert(vk_prior == VK_PRIOR && vk_next == VK_NEXT && vk_end == VK_END &&
              vk_home == VK_HOME && vk_left == VK_LEFT && vk_up == VK_UP && vk_right == VK_RIGHT &&
              vk_down == VK_DOWN && vk_insert == VK_INSERT && vk_delete == VK_DELETE &&
              vk_f1 == VK_F1 && vk_f12 == VK_F12 && vk_oem_plus == VK_OEM_PLUS &&
              vk_oem_minus == VK_OEM_MINUS);
static_assert(ks_rightalt == RIGHT_ALT_PRESSED && ks_leftalt == LEFT_ALT_PRESSED &&
              ks_rightctrl == RIGHT_CTRL_PRESSED && ks_leftctrl == LEFT_CTRL_PRESSED &&
              ks_shift == SHIFT_PRESSED && ks_enhanced == ENHANCED_KEY);
#endif

// An extended key is two codes, so ext(72) gives 0 and 72. The zero comes from the counting
// constructor because a literal U"\0" would convert to an empty string.
static std::u32string ext(int scan)
{
    return std::u32string(1, U'\0') + static_cast<char32_t>(scan);
}

// Turns codes into decimal numbers so that zeros and control codes can be read in a failure
// message: U"\x1b/" becomes "27 47 ".
static std::string show(const std::u32string &codes)
{
    std::string s;
    for (char32_t c : codes) s += std::to_string(static_cast<unsigned>(c)) + " ";
    return s;
}

constexpr uint32_t lalt = ks_leftalt, ralt = ks_rightalt, lctrl = ks_leftctrl, rctrl = ks_rightctrl,
                   shift = ks_shift, enh = ks_enhanced;
// The rows with these bits expect the character as delivered, so a lock state must not be mistaken
// for Shift, Ctrl or Alt.
constexpr uint32_t numlock = 0x20, capslock = 0x80;

struct keycase {
    const char *what;
    bool down;
    // A repeat of 3 stands for three presses in one event: 'x' must then give "xxx".
    uint16_t repeat, vk, scan;
    // Zero when the event carries no character, as for the arrows; any codes then have to come
    // from the other fields.
    char16_t ch;
    uint32_t state;
    // Empty when the event must give nothing, as for Shift alone or a letter let go.
    std::u32string codes;
};

// What a press of each kind of key gives, as a PC keyboard's console sends it.
static const keycase cases[] = {
    {"a letter", true, 1, 'A', 0x1E, u'a', 0, U"a"},
    {"a capital", true, 1, 'A', 0x1E, u'A', shift, U"A"},
    {"caps lock counts for nothing", true, 1, 'A', 0x1E, u'A', capslock, U"A"},
    {"a repeat", true, 3, 'X', 0x2D, u'x', 0, U"xxx"},
    {"Enter", true, 1, 0x0D, 0x1C, u'\r', 0, U"\r"},
    {"the keypad's Enter", true, 1, 0x0D, 0x1C, u'\r', enh, U"\r"},
    {"Esc", true, 1, 0x1B, 0x01, u'\x1b', 0, U"\x1b"},
    {"Backspace", true, 1, vk_back, 0x0E, u'\b', 0, U"\b"},
    {"Ctrl+Backspace", true, 1, vk_back, 0x0E, u'\x7f', lctrl, U"\b"},
    {"Tab", true, 1, vk_tab, 0x0F, u'\t', 0, U"\t"},
    {"Shift+Tab", true, 1, vk_tab, 0x0F, u'\t', shift, ext(sc_shifttab)},
    {"Ctrl+A", true, 1, 'A', 0x1E, u'\x01', lctrl, U"\x01"},
    {"Ctrl+Z", true, 1, 'Z', 0x2C, u'\x1a', rctrl, U"\x1a"},
    {"Ctrl+Space", true, 1, vk_space, 0x39, u' ', lctrl, ext(sc_ctrlat)},
    {"Ctrl+@", true, 1, '2', 0x03, 0, lctrl | shift, ext(sc_ctrlat)},
    {"a character of code page 437", true, 1, 0xDE, 0x28, u'\u00e4', 0, U"\u00e4"},
    {"AltGr with a key", true, 1, 'Q', 0x10, u'@', lctrl | ralt, U"@"},
    {"half of a character beyond the BMP", true, 1, 0, 0, u'\xd83d', 0, U""},
    {"the arrows", true, 1, vk_up, 0x48, 0, enh, ext(sc_up)},
    {"the keypad's arrows", true, 1, vk_left, 0x4B, 0, 0, ext(sc_left)},
    {"the keypad's digit with Num Lock", true, 1, 0x64, 0x4B, u'4', numlock, U"4"},
    {"Shift+Home", true, 1, vk_home, 0x47, 0, enh | shift, ext(sc_home)},
    {"Ctrl+Right", true, 1, vk_right, 0x4D, 0, enh | lctrl, ext(sc_ctrlright)},
    {"Alt+PgDn", true, 1, vk_next, 0x51, 0, enh | lalt, ext(sc_altpgdn)},
    {"Ctrl+Alt+Del, Ctrl first", true, 1, vk_delete, 0x53, 0, enh | lctrl | lalt, ext(sc_ctrldel)},
    {"Ins", true, 1, vk_insert, 0x52, 0, enh, ext(sc_ins)},
    {"End", true, 1, vk_end, 0x4F, 0, enh, ext(sc_end)},
    {"PgUp", true, 1, vk_prior, 0x49, 0, enh, ext(sc_pgup)},
    {"F1", true, 1, vk_f1, 0x3B, 0, 0, ext(sc_f1)},
    {"F10", true, 1, vk_f1 + 9, 0x44, 0, 0, ext(sc_f10)},
    {"Shift+F2", true, 1, vk_f1 + 1, 0x3C, 0, shift, ext(sc_shiftf2)},
    {"Ctrl+F5", true, 1, vk_f1 + 4, 0x3F, 0, lctrl, ext(sc_ctrlf5)},
    {"Alt+F10", true, 1, vk_f1 + 9, 0x44, 0, lalt, ext(sc_altf10)},
    {"F11", true, 1, vk_f1 + 10, 0x57, 0, 0, ext(sc_f11)},
    {"Shift+F12", true, 1, vk_f12, 0x58, 0, shift, ext(sc_shiftf12)},
    {"Alt+F12", true, 1, vk_f12, 0x58, 0, lalt, ext(sc_altf12)},
    {"Alt+X", true, 1, 'X', 0x2D, u'x', lalt, ext(sc_altx)},
    {"Alt+Shift+Q", true, 1, 'Q', 0x10, u'Q', lalt | shift, ext(sc_altq)},
    {"Alt+M without its character", true, 1, 'M', 0x32, 0, lalt, ext(sc_altm)},
    {"Alt+1", true, 1, '1', 0x02, u'1', lalt, ext(sc_alt1)},
    {"Alt+-", true, 1, vk_oem_minus, 0x0C, 0, lalt, ext(sc_altminus)},
    {"Alt+=", true, 1, vk_oem_plus, 0x0D, u'=', lalt, ext(sc_altequals)},
    {"Alt with a key of no Alt code", true, 1, 0xBF, 0x35, u'/', lalt, U"\x1b/"},
    {"Alt alone", true, 1, vk_menu, 0x38, 0, lalt, U""},
    {"Shift alone", true, 1, vk_shift, 0x2A, 0, shift, U""},
    {"Ctrl alone", true, 1, vk_control, 0x1D, 0, lctrl, U""},
    {"a key let go", false, 1, 'A', 0x1E, u'a', 0, U""},
    {"Alt let go after the keypad's digits", false, 1, vk_menu, 0x38, u'\u00e9', 0, U"\u00e9"},
    {"Alt let go alone", false, 1, vk_menu, 0x38, 0, 0, U""},
};

TEST(conkeys, events_give_dos_codes)
{
    for (const keycase &c : cases) {
        // Starts empty for each row, so codes of one event cannot show up in the next comparison.
        std::u32string out;
        consolekey({c.down, c.repeat, c.vk, c.scan, c.ch, c.state}, out);
        EXPECT_EQ(show(out), show(c.codes)) << c.what;
    }
}

#ifdef _WIN32
// The console's own records, read as windows.cpp reads them.
TEST(conkeys, console_records_give_dos_codes)
{
    for (const keycase &c : cases) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = c.down;
        r.Event.KeyEvent.wRepeatCount = c.repeat;
        r.Event.KeyEvent.wVirtualKeyCode = c.vk;
        r.Event.KeyEvent.wVirtualScanCode = c.scan;
        // char16_t and WCHAR are distinct types, hence the cast; half a surrogate pair such as
        // 0xd83d keeps its value.
        r.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(c.ch);
        r.Event.KeyEvent.dwControlKeyState = c.state;
        std::u32string out;
        // The inner overload turns the system's record into the event that the outer one
        // translates, so a field lost or swapped in that conversion fails here while the test
        // above still passes.
        consolekey(consolekey(r.Event.KeyEvent), out);
        EXPECT_EQ(show(out), show(c.codes)) << c.what;
    }
}
#endif
