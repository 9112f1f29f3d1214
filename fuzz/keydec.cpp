// The key decoder on any bytes from the terminal, the input going quiet at every line "%%"
// (the bytes "\n%%\n", which are not fed) and at the end. Every code delivered must belong
// to a whole DOS key, at most one key per byte fed; going quiet ends every sequence and,
// when none had begun, changes nothing.
#include "fuzzfiles.h"

#include "console/keydec.h"
#include "os/keys.h"

#include <string>

// The second codes of the extended keys a terminal can send: Ctrl+@, Shift+Tab, the Alt
// letters and digits, F1 to F10, the cursor and editing keys, and their forms with Shift,
// Ctrl and Alt, F11 and F12.
static bool extcode(unsigned char c)
{
    return c == sc_ctrlat || c == sc_shifttab || (c >= sc_altq && c <= sc_altp) ||
           (c >= sc_alta && c <= sc_altl) || (c >= sc_altz && c <= sc_altm) ||
           (c >= sc_f1 && c <= sc_f10) || (c >= sc_home && c <= sc_pgup) || c == sc_left ||
           c == sc_right || (c >= sc_end && c <= sc_altf10) ||
           (c >= sc_ctrlleft && c <= sc_altequals) || (c >= sc_ctrlpgup && c <= sc_ctrlup) ||
           (c >= sc_ctrldown && c <= sc_ctrldel) || (c >= sc_althome && c <= sc_altpgup) ||
           c == sc_altleft || c == sc_altright || (c >= sc_altend && c <= sc_altdel);
}

// Counts the keys in codes delivered at one call: plain codes, or 0 and an extended code.
static size_t wholekeys(const std::string &codes, size_t from)
{
    size_t keys = 0;
    for (size_t i = from; i < codes.size(); i++, keys++) {
        if (codes[i] != '\0') continue;
        FUZZCHECK(i + 1 < codes.size() && extcode(static_cast<unsigned char>(codes[i + 1])));
        i++;
    }
    return keys;
}

static void stateok(const keydec &d)
{
    FUZZCHECK(d.np >= 0 && d.np <= static_cast<int>(sizeof d.prm));
    FUZZCHECK(d.need >= 0 && d.need <= 3);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // d goes quiet at every split, t only where a sequence is waiting, as the terminal does.
    keydec d, t;
    keyinit(d);
    keyinit(t);
    std::string out, tout;
    size_t fed = 0, keys = 0;
    std::string_view in((const char *)data, size);
    for (;;) {
        size_t at = in.find("\n%%\n");
        std::string_view piece = in.substr(0, at);
        for (unsigned char b : piece) {
            bool waiting = keywaiting(d);
            size_t from = out.size();
            keyfeed(d, b, out);
            keyfeed(t, b, tout);
            stateok(d);
            fed++;
            keys += wholekeys(out, from);
            FUZZCHECK(keys <= fed);
            if (!waiting && b >= 0x20 && b < 0x7f)
                FUZZCHECK(out.size() == from + 1 && out.back() == (char)b && !keywaiting(d));
        }
        size_t from = out.size();
        if (keywaiting(t)) keyquiet(t, tout);
        keyquiet(d, out);
        FUZZCHECK(!keywaiting(d));
        keys += wholekeys(out, from);
        FUZZCHECK(keys <= fed);
        FUZZCHECK(out == tout);
        if (at == std::string_view::npos) break;
        in.remove_prefix(at + 4);
    }
    return 0;
}
