#include "os/conkeys.h"

#include "os/keys.h"

// The DOS codes of an extended key alone and with Shift, Ctrl or Alt held, by virtual key.
struct extkey {
    uint16_t vk;
    unsigned char plain, shift, ctrl, alt;
};

static const extkey extkeys[] = {
    {vk_home, sc_home, sc_home, sc_ctrlhome, sc_althome},
    {vk_up, sc_up, sc_up, sc_ctrlup, sc_altup},
    {vk_prior, sc_pgup, sc_pgup, sc_ctrlpgup, sc_altpgup},
    {vk_left, sc_left, sc_left, sc_ctrlleft, sc_altleft},
    {vk_right, sc_right, sc_right, sc_ctrlright, sc_altright},
    {vk_end, sc_end, sc_end, sc_ctrlend, sc_altend},
    {vk_down, sc_down, sc_down, sc_ctrldown, sc_altdown},
    {vk_next, sc_pgdn, sc_pgdn, sc_ctrlpgdn, sc_altpgdn},
    {vk_insert, sc_ins, sc_ins, sc_ctrlins, sc_altins},
    {vk_delete, sc_del, sc_del, sc_ctrldel, sc_altdel},
    {vk_f1 + 10, sc_f11, sc_shiftf11, sc_ctrlf11, sc_altf11},
    {vk_f1 + 11, sc_f12, sc_shiftf12, sc_ctrlf12, sc_altf12},
};

// The character of the key itself where the console gives none with Alt held.
static unsigned keychar(uint16_t vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk == vk_oem_minus) return '-';
    if (vk == vk_oem_plus) return '=';
    return 0;
}

static void ext(int scan, std::u32string &out)
{
    out += U'\0';
    out += static_cast<char32_t>(scan);
}

// The codes of one press.
static void press(const ConsoleKey &k, std::u32string &out)
{
    bool alt = k.state & (ks_leftalt | ks_rightalt);
    bool ctrl = k.state & (ks_leftctrl | ks_rightctrl);
    bool shift = k.state & ks_shift;
    unsigned ch = k.ch;
    if (k.vk == vk_shift || k.vk == vk_control || k.vk == vk_menu) return;
    if (ch >= 0xD800 && ch <= 0xDFFF) return; // half of a character code page 437 lacks
    for (const extkey &e : extkeys)
        if (e.vk == k.vk) {
            ext(ctrl ? e.ctrl : alt ? e.alt : shift ? e.shift : e.plain, out);
            return;
        }
    if (k.vk >= vk_f1 && k.vk < vk_f1 + 10) {
        int n = k.vk - vk_f1;
        ext((ctrl ? sc_ctrlf1 : alt ? sc_altf1 : shift ? sc_shiftf1 : sc_f1) + n, out);
        return;
    }
    if (k.vk == vk_tab && shift && !ctrl && !alt) {
        ext(sc_shifttab, out);
        return;
    }
    if (ctrl && (k.vk == vk_space || (ch == 0 && k.vk == '2'))) { // Ctrl+@, as DOS gives it
        ext(sc_ctrlat, out);
        return;
    }
    if (ch == 0x7F) ch = '\b'; // Ctrl+Backspace, as a terminal's Backspace is read
    if (alt && !ctrl) {        // with Ctrl too it is AltGr, which gives the character itself
        if (ch == 0) ch = keychar(k.vk);
        if (int scan = altscan(ch)) {
            ext(scan, out);
            return;
        }
        // As the terminals that send Alt as an Esc before the key give it
        if (ch != 0) out += U'\x1b';
    }
    if (ch != 0) out += static_cast<char32_t>(ch);
}

void consolekey(const ConsoleKey &k, std::u32string &out)
{
    if (!k.down) {
        // Alt held while the keypad's digits were typed: the character comes as Alt is let go
        if (k.vk == vk_menu && k.ch != 0) out += static_cast<char32_t>(k.ch);
        return;
    }
    for (int i = 0; i < (k.repeat ? k.repeat : 1); i++) press(k, out);
}
