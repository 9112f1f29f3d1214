/*
 * Turns the screen model into terminal escape sequences, comparing it with a frame that remembers
 * what was last drawn. viewfor picks the rows to show, and drawframe appends the changed cells to
 * out and updates the frame at once, so out must reach the terminal whole.
 */
#include "console/ansi.h"

#include "console/charset.h"

#include <cstdio>

// DOS numbers its colours blue-green-red from bit 0, ANSI red-green-blue.
static int ansicolour(int dos)
{
    // Bits 0 and 2 change places and green stays: DOS 6 becomes 3.
    return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2);
}

std::string sgr(unsigned char attr, bool eight)
{
    // Attribute 0x1E gives fg 3 and bg 4, sent as 0;1;33;44 with eight colours and 0;93;44
    // otherwise.
    int fg = ansicolour(attr & 7), bg = ansicolour((attr >> 4) & 7);
    bool bright = attr & 8, blink = attr & 0x80;
    char buf[32];
    if (bright && !eight)
        std::snprintf(buf, sizeof buf, "\x1b[0;%d;%d%sm", 90 + fg, 40 + bg, blink ? ";5" : "");
    else
        std::snprintf(buf, sizeof buf, "\x1b[0;%s%d;%d%sm", bright ? "1;" : "", 30 + fg, 40 + bg,
                      blink ? ";5" : "");
    return buf;
}

static void moveto(int col, int row, std::string &out)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, col);
    out += buf;
}

view viewfor(const screen &s, int termrows)
{
    int height = termrows < scrrows ? scrrows - 1 : scrrows;
    int cursor = s.top + s.y - 1;
    // With the cursor on row 25 and 24 rows shown, top is 25 - 24 + 1 = 2.
    return {cursor > height ? cursor - height + 1 : 1, height};
}

void drawframe(frame &f, const screen &s, view v, bool eight, std::string &out)
{
    int attr = -1;      // attribute the terminal writes with, -1 unknown
    int tx = 0, ty = 0; // where the terminal's cursor is, 1-based; 0 unknown
    for (int r = 0; r < v.height; r++)
        for (int c = 0; c < scrcols; c++) {
            const cell &k = s.c[v.top - 1 + r][c];
            cell &old = f.shown[r][c];
            if (f.valid && old.ch == k.ch && old.attr == k.attr) continue;
            if (tx != c + 1 || ty != r + 1) moveto(c + 1, r + 1, out);
            if (attr != k.attr) {
                out += sgr(k.attr, eight);
                attr = k.attr;
            }
            char glyph[4];
            out.append(glyph, charbytes(k.ch, f.cs, glyph));
            old = k;
            // After the last column tx is 81, which matches no cell, so the next row starts with
            // an explicit move.
            tx = c + 2;
            ty = r + 1;
        }
    f.valid = true;
    moveto(s.left + s.x - 1, s.top + s.y - v.top, out);
}
