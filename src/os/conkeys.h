// Turns the key events of the Windows console (ReadConsoleInputW's KEY_EVENT_RECORDs) into
// the key codes the terminal's keys give on Linux: plain keys as their code, extended keys
// as 0 followed by the scan code (os/keys.h), Alt with a letter or digit as its Alt code.
// A character beyond ASCII is given as its Unicode code point, which the reader turns into
// code page 437 as it does a UTF-8 terminal's characters. Plain code, built on every system,
// so that its table of events is tested everywhere.
#pragma once

#include <cstdint>
#include <string>

// A KEY_EVENT_RECORD's fields.
struct ConsoleKey {
    bool down;       // bKeyDown
    uint16_t repeat; // wRepeatCount
    uint16_t vk;     // wVirtualKeyCode
    uint16_t scan;   // wVirtualScanCode
    char16_t ch;     // uChar.UnicodeChar, 0 for none
    uint32_t state;  // dwControlKeyState
};

// The virtual keys and control-key states the translation reads, as Windows numbers them.
enum {
    vk_back = 0x08,
    vk_tab = 0x09,
    vk_shift = 0x10,
    vk_control = 0x11,
    vk_menu = 0x12, // Alt
    vk_space = 0x20,
    vk_prior = 0x21, // PgUp
    vk_next,         // PgDn
    vk_end,
    vk_home,
    vk_left,
    vk_up,
    vk_right,
    vk_down,
    vk_insert = 0x2D,
    vk_delete,
    vk_f1 = 0x70,
    vk_f12 = 0x7B,
    vk_oem_plus = 0xBB, // the key of = and +
    vk_oem_minus = 0xBD,
};
enum {
    ks_rightalt = 0x01,
    ks_leftalt = 0x02,
    ks_rightctrl = 0x04,
    ks_leftctrl = 0x08,
    ks_shift = 0x10,
    ks_enhanced = 0x100,
};

// Appends the key codes of the event to out, each once per repeat: nothing for a key let go
// (but the character Alt and the keypad's digits made, given as Alt is let go) or for a key
// that only modifies others.
void consolekey(const ConsoleKey &k, std::u32string &out);

#ifdef _WIN32
#include <windows.h>

// The fields of the console's own record.
inline ConsoleKey consolekey(const KEY_EVENT_RECORD &r)
{
    return {r.bKeyDown != FALSE,
            r.wRepeatCount,
            r.wVirtualKeyCode,
            r.wVirtualScanCode,
            static_cast<char16_t>(r.uChar.UnicodeChar),
            r.dwControlKeyState};
}
#endif
