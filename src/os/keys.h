// The scan codes DOS gives as the second code of an extended key (the first is 0), which
// every system's keys are turned into.
#pragma once

enum {
    sc_ctrlat = 3, // Ctrl+@, as Ctrl+Space gives it
    sc_shifttab = 15,

    // Alt+letter, numbered along the keyboard's rows
    sc_altq = 16,
    sc_altw,
    sc_alte,
    sc_altr,
    sc_altt,
    sc_alty,
    sc_altu,
    sc_alti,
    sc_alto,
    sc_altp,
    sc_alta = 30,
    sc_alts,
    sc_altd,
    sc_altf,
    sc_altg,
    sc_alth,
    sc_altj,
    sc_altk,
    sc_altl,
    sc_altz = 44,
    sc_altx,
    sc_altc,
    sc_altv,
    sc_altb,
    sc_altn,
    sc_altm,

    sc_f1 = 59,
    sc_f2,
    sc_f3,
    sc_f4,
    sc_f5,
    sc_f6,
    sc_f7,
    sc_f8,
    sc_f9,
    sc_f10,

    sc_home = 71,
    sc_up,
    sc_pgup,
    sc_left = 75,
    sc_right = 77,
    sc_end = 79,
    sc_down,
    sc_pgdn,
    sc_ins,
    sc_del,

    sc_shiftf1 = 84,
    sc_shiftf2,
    sc_shiftf3,
    sc_shiftf4,
    sc_shiftf5,
    sc_shiftf6,
    sc_shiftf7,
    sc_shiftf8,
    sc_shiftf9,
    sc_shiftf10,
    sc_ctrlf1,
    sc_ctrlf2,
    sc_ctrlf3,
    sc_ctrlf4,
    sc_ctrlf5,
    sc_ctrlf6,
    sc_ctrlf7,
    sc_ctrlf8,
    sc_ctrlf9,
    sc_ctrlf10,
    sc_altf1,
    sc_altf2,
    sc_altf3,
    sc_altf4,
    sc_altf5,
    sc_altf6,
    sc_altf7,
    sc_altf8,
    sc_altf9,
    sc_altf10,

    sc_ctrlleft = 115,
    sc_ctrlright,
    sc_ctrlend,
    sc_ctrlpgdn,
    sc_ctrlhome,

    // Alt+digit along the top row, then Alt+- and Alt+=
    sc_alt1 = 120,
    sc_alt2,
    sc_alt3,
    sc_alt4,
    sc_alt5,
    sc_alt6,
    sc_alt7,
    sc_alt8,
    sc_alt9,
    sc_alt0,
    sc_altminus,
    sc_altequals,

    sc_ctrlpgup = 132,
    sc_f11,
    sc_f12,
    sc_shiftf11,
    sc_shiftf12,
    sc_ctrlf11,
    sc_ctrlf12,
    sc_altf11,
    sc_altf12,
    sc_ctrlup,
    sc_ctrldown = 145,
    sc_ctrlins,
    sc_ctrldel,

    sc_althome = 151,
    sc_altup,
    sc_altpgup,
    sc_altleft = 155,
    sc_altright = 157,
    sc_altend = 159,
    sc_altdown,
    sc_altpgdn,
    sc_altins,
    sc_altdel,
};

// The scan code of Alt with the key of this character, Shift ignored; 0 for none. DOS
// numbers the Alt codes of letters and digits along the keyboard's rows.
inline int altscan(unsigned c)
{
    static const struct {
        const char *keys;
        int first;
    } altrows[] = {
        {"qwertyuiop", sc_altq},
        {"asdfghjkl", sc_alta},
        {"zxcvbnm", sc_altz},
        {"1234567890-=", sc_alt1},
    };
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    for (const auto &r : altrows)
        for (int i = 0; r.keys[i]; i++)
            if (static_cast<unsigned char>(r.keys[i]) == c) return r.first + i;
    return 0;
}
