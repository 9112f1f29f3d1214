#include "console/keydec.h"

#include "base/cp437.h"
#include "console/charset.h"
#include "os/keys.h"

#include <cstring>

enum { ground, esc, csi, ss3, linuxf, utf8 };

// DOS codes of one key: extended or plain, alone and with Shift, Ctrl or Alt held.
struct dkey {
    bool ext;
    unsigned char plain, shift, ctrl, alt;
};

enum {
    k_home,
    k_up,
    k_pgup,
    k_left,
    k_right,
    k_end,
    k_down,
    k_pgdn,
    k_ins,
    k_del,
    k_f1,
    k_f2,
    k_f3,
    k_f4,
    k_f5,
    k_f6,
    k_f7,
    k_f8,
    k_f9,
    k_f10,
    k_f11,
    k_f12,
    k_btab,
    k_enter
};

static const dkey keys[] = {
    {true, sc_home, sc_home, sc_ctrlhome, sc_althome},
    {true, sc_up, sc_up, sc_ctrlup, sc_altup},
    {true, sc_pgup, sc_pgup, sc_ctrlpgup, sc_altpgup},
    {true, sc_left, sc_left, sc_ctrlleft, sc_altleft},
    {true, sc_right, sc_right, sc_ctrlright, sc_altright},
    {true, sc_end, sc_end, sc_ctrlend, sc_altend},
    {true, sc_down, sc_down, sc_ctrldown, sc_altdown},
    {true, sc_pgdn, sc_pgdn, sc_ctrlpgdn, sc_altpgdn},
    {true, sc_ins, sc_ins, sc_ctrlins, sc_altins},
    {true, sc_del, sc_del, sc_ctrldel, sc_altdel},
    {true, sc_f1, sc_shiftf1, sc_ctrlf1, sc_altf1},
    {true, sc_f2, sc_shiftf2, sc_ctrlf2, sc_altf2},
    {true, sc_f3, sc_shiftf3, sc_ctrlf3, sc_altf3},
    {true, sc_f4, sc_shiftf4, sc_ctrlf4, sc_altf4},
    {true, sc_f5, sc_shiftf5, sc_ctrlf5, sc_altf5},
    {true, sc_f6, sc_shiftf6, sc_ctrlf6, sc_altf6},
    {true, sc_f7, sc_shiftf7, sc_ctrlf7, sc_altf7},
    {true, sc_f8, sc_shiftf8, sc_ctrlf8, sc_altf8},
    {true, sc_f9, sc_shiftf9, sc_ctrlf9, sc_altf9},
    {true, sc_f10, sc_shiftf10, sc_ctrlf10, sc_altf10},
    {true, sc_f11, sc_shiftf11, sc_ctrlf11, sc_altf11},
    {true, sc_f12, sc_shiftf12, sc_ctrlf12, sc_altf12},
    {true, sc_shifttab, sc_shifttab, sc_shifttab, sc_shifttab},
    {false, '\r', '\r', '\r', '\r'},
};

enum { m_shift = 1, m_alt = 2, m_ctrl = 4 };

// One sequence form: its introducer ('[' for CSI, 'O' for SS3), final byte and first
// number (0: none or 1), the key it stands for and the modifiers the form itself implies.
struct seq {
    char intro, final;
    int num;
    int key;
    int mods;
};

static const seq seqs[] = {
    // xterm cursor keys, also with the modifier parameter: ESC [ 1 ; m A
    {'[', 'A', 0, k_up, 0},
    {'[', 'B', 0, k_down, 0},
    {'[', 'C', 0, k_right, 0},
    {'[', 'D', 0, k_left, 0},
    {'[', 'H', 0, k_home, 0},
    {'[', 'F', 0, k_end, 0},
    {'[', 'P', 0, k_f1, 0},
    {'[', 'Q', 0, k_f2, 0},
    {'[', 'R', 0, k_f3, 0},
    {'[', 'S', 0, k_f4, 0},
    {'[', 'Z', 0, k_btab, 0},
    // application cursor and function keys
    {'O', 'A', 0, k_up, 0},
    {'O', 'B', 0, k_down, 0},
    {'O', 'C', 0, k_right, 0},
    {'O', 'D', 0, k_left, 0},
    {'O', 'H', 0, k_home, 0},
    {'O', 'F', 0, k_end, 0},
    {'O', 'P', 0, k_f1, 0},
    {'O', 'Q', 0, k_f2, 0},
    {'O', 'R', 0, k_f3, 0},
    {'O', 'S', 0, k_f4, 0},
    {'O', 'M', 0, k_enter, 0},
    // rxvt: Shift+arrows as CSI with a lower-case final, Ctrl+arrows as SS3
    {'[', 'a', 0, k_up, m_shift},
    {'[', 'b', 0, k_down, m_shift},
    {'[', 'c', 0, k_right, m_shift},
    {'[', 'd', 0, k_left, m_shift},
    {'O', 'a', 0, k_up, m_ctrl},
    {'O', 'b', 0, k_down, m_ctrl},
    {'O', 'c', 0, k_right, m_ctrl},
    {'O', 'd', 0, k_left, m_ctrl},
    // VT220 and Linux console editing and function keys: ESC [ n ~
    {'[', '~', 1, k_home, 0},
    {'[', '~', 2, k_ins, 0},
    {'[', '~', 3, k_del, 0},
    {'[', '~', 4, k_end, 0},
    {'[', '~', 5, k_pgup, 0},
    {'[', '~', 6, k_pgdn, 0},
    {'[', '~', 7, k_home, 0},
    {'[', '~', 8, k_end, 0},
    {'[', '~', 11, k_f1, 0},
    {'[', '~', 12, k_f2, 0},
    {'[', '~', 13, k_f3, 0},
    {'[', '~', 14, k_f4, 0},
    {'[', '~', 15, k_f5, 0},
    {'[', '~', 17, k_f6, 0},
    {'[', '~', 18, k_f7, 0},
    {'[', '~', 19, k_f8, 0},
    {'[', '~', 20, k_f9, 0},
    {'[', '~', 21, k_f10, 0},
    {'[', '~', 23, k_f11, 0},
    {'[', '~', 24, k_f12, 0},
    // rxvt shifted function keys
    {'[', '~', 25, k_f3, m_shift},
    {'[', '~', 26, k_f4, m_shift},
    {'[', '~', 28, k_f5, m_shift},
    {'[', '~', 29, k_f6, m_shift},
    {'[', '~', 31, k_f7, m_shift},
    {'[', '~', 32, k_f8, m_shift},
    {'[', '~', 33, k_f9, m_shift},
    {'[', '~', 34, k_f10, m_shift},
};

// rxvt ends a modified editing or function key in '^' (Ctrl), '$' (Shift) or '@' (both).
static int rxvtmods(char final)
{
    switch (final) {
    case '^': return m_ctrl;
    case '$': return m_shift;
    case '@': return m_ctrl | m_shift;
    default: return -1;
    }
}

static void putkey(int k, int mods, std::string &out)
{
    const dkey &d = keys[k];
    unsigned char code = (mods & m_ctrl)    ? d.ctrl
                         : (mods & m_alt)   ? d.alt
                         : (mods & m_shift) ? d.shift
                                            : d.plain;
    if (d.ext) out += '\0';
    out += static_cast<char>(code);
}

static void putext(int scan, std::string &out)
{
    out += '\0';
    out += static_cast<char>(scan);
}

// A printable key sent with Alt held: its Alt code, or Esc and the key as the terminals
// that send Alt as an Esc prefix give it.
static void putalt(int c, std::string &out)
{
    if (int scan = altscan(c))
        putext(scan, out);
    else if (c >= 0x20 && c < 0x7F) {
        out += '\x1b';
        out += static_cast<char>(c);
    }
}

// Splits the parameter bytes into at most three numbers; false when they are of another kind.
static bool numbers(const keydec &d, int *v, int *n)
{
    *n = 0;
    if (d.np == 0) return true;
    int cur = 0;
    bool digits = false;
    for (int i = 0; i <= d.np; i++) {
        char c = i < d.np ? d.prm[i] : ';';
        if (c >= '0' && c <= '9') {
            if (cur > 1000) return false;
            cur = cur * 10 + (c - '0');
            digits = true;
        } else if (c == ';') {
            if (*n == 3) return false;
            v[(*n)++] = digits ? cur : 1;
            cur = 0;
            digits = false;
        } else
            return false;
    }
    return true;
}

static void finish(keydec &d, char intro, char final, std::string &out)
{
    d.state = ground;
    if (d.bad) return;
    int v[3], n;
    if (!numbers(d, v, &n)) return;
    int num = 0, mods = 0;
    if (intro == 'O' && n == 1) {
        mods = v[0] - 1; // old xterm: ESC O m P
    } else {
        if (n >= 1) num = v[0];
        if (n >= 2) mods = v[1] - 1;
    }
    if (mods < 0) return;
    if (mods & 8) mods |= m_alt; // Meta counts as Alt
    // xterm's forms of a character with modifiers: ESC [ 27 ; m ; c ~ and ESC [ c ; m u
    if (intro == '[' && ((final == '~' && n == 3 && num == 27) || (final == 'u' && n == 2))) {
        if ((mods & m_alt) && !(mods & m_ctrl)) putalt(final == '~' ? v[2] : num, out);
        return;
    }
    int rx = intro == '[' ? rxvtmods(final) : -1;
    if (rx >= 0) {
        final = '~';
        mods |= rx;
    }
    for (const seq &s : seqs) {
        if (s.intro != intro || s.final != final) continue;
        bool match = s.num == 0 ? (num == 0 || num == 1) : num == s.num;
        if (!match) continue;
        putkey(s.key, mods | s.mods, out);
        return;
    }
}

void keyinit(keydec &d, int cs)
{
    std::memset(&d, 0, sizeof d);
    d.cs = cs;
}

bool keywaiting(const keydec &d)
{
    return d.state != ground;
}

static void startseq(keydec &d, int state)
{
    d.state = state;
    d.np = 0;
    d.bad = false;
}

static void addparam(keydec &d, unsigned char b)
{
    if (d.np < static_cast<int>(sizeof d.prm))
        d.prm[d.np++] = static_cast<char>(b);
    else
        d.bad = true;
}

static void plain(keydec &d, unsigned char b, std::string &out);

// A byte that cannot be part of the sequence being read: the sequence is dropped and
// the byte taken on its own.
static void breakseq(keydec &d, unsigned char b, std::string &out)
{
    d.state = ground;
    plain(d, b, out);
}

static void plain(keydec &d, unsigned char b, std::string &out)
{
    if (b == 0x1B) {
        d.state = esc;
        return;
    }
    if (b == 0x7F || b == 8) {
        out += '\b';
        return;
    }
    if (b == 0) { // Ctrl+Space, as DOS gives Ctrl+@
        putext(sc_ctrlat, out);
        return;
    }
    if (b < 0x80) {
        out += static_cast<char>(b);
        return;
    }
    if (d.cs != cs_utf8) {
        int c = charkey(b, d.cs);
        if (c > 0)
            out += static_cast<char>(c);
        else
            d.refused++;
        return;
    }
    d.state = utf8;
    if (b >= 0xC2 && b <= 0xDF) {
        d.uni = b & 0x1Fu;
        d.need = 1;
        d.min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d.uni = b & 0x0Fu;
        d.need = 2;
        d.min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d.uni = b & 0x07u;
        d.need = 3;
        d.min = 0x10000;
    } else
        d.state = ground; // not a lead byte: dropped
}

static void utf8byte(keydec &d, unsigned char b, std::string &out)
{
    if ((b & 0xC0) != 0x80) {
        breakseq(d, b, out);
        return;
    }
    d.uni = (d.uni << 6) | (b & 0x3Fu);
    if (--d.need > 0) return;
    d.state = ground;
    if (d.uni < d.min) return;
    int c = unicp437(d.uni);
    if (c > 0)
        out += static_cast<char>(c);
    else
        d.refused++;
}

void keyfeed(keydec &d, unsigned char b, std::string &out)
{
    switch (d.state) {
    case ground: plain(d, b, out); return;
    case utf8: utf8byte(d, b, out); return;
    case esc:
        if (b == '[')
            startseq(d, csi);
        else if (b == 'O')
            startseq(d, ss3);
        else if (int scan = altscan(b)) {
            d.state = ground; // within one burst: Alt and the key
            putext(scan, out);
        } else {
            out += '\x1b';
            breakseq(d, b, out);
        }
        return;
    case linuxf:
        d.state = ground;
        if (b >= 'A' && b <= 'E')
            putkey(k_f1 + (b - 'A'), 0, out);
        else if (b < 0x20 || b >= 0x7F)
            breakseq(d, b, out);
        return;
    default: break;
    }
    // inside a CSI or SS3 sequence
    if (d.state == csi && b == '[' && d.np == 0 && !d.bad) {
        d.state = linuxf; // Linux console function keys: ESC [ [ A to E
        return;
    }
    if (b >= 0x30 && b <= 0x3F)
        addparam(d, b);
    else if (b == '$' && d.state == csi)
        finish(d, '[', '$', out);
    else if (b >= 0x20 && b <= 0x2F)
        d.bad = true;
    else if (b >= 0x40 && b <= 0x7E)
        finish(d, d.state == csi ? '[' : 'O', static_cast<char>(b), out);
    else
        breakseq(d, b, out);
}

// After a lone ESC [ the key was Esc and then [; after a lone ESC O it was Alt+Shift+O.
void keyquiet(keydec &d, std::string &out)
{
    if (d.state == esc) out += '\x1b';
    if (d.state == csi && d.np == 0 && !d.bad) out += "\x1b[";
    if (d.state == ss3 && d.np == 0 && !d.bad) putext(sc_alto, out);
    d.state = ground;
}
