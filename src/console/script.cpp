/*
 * Plays scripted keys into the console and counts shows and bells, while the readers fetch text
 * and attributes from the console's screen by 1-based position.
 */
#include "console/script.h"

static void sshow(void *ctx, const screen &)
{
    static_cast<script *>(ctx)->shows++;
}

static int skey(void *ctx)
{
    script *s = static_cast<script *>(ctx);
    if (s->next >= s->keys.size()) throw scriptend{};
    // The cast keeps codes from 128 up positive: byte 0xE1 gives 225, not -31.
    return static_cast<unsigned char>(s->keys[s->next++]);
}

static void sbell(void *ctx)
{
    static_cast<script *>(ctx)->bells++;
}

void scriptopen(script &s, const std::string &keys)
{
    s.keys = keys;
    s.next = 0;
    s.bells = 0;
    s.shows = 0;
    // The backend holds the address of s, so s must stay in place while the console uses it.
    s.back = conback{&s, sshow, skey, sbell};
    conopen(&s.back);
}

std::string scrtext(int left, int top, int right, int bottom)
{
    const screen &s = conscreen();
    std::string t;
    // A corner off the screen gives an empty string, not a clipped rectangle.
    if (left < 1 || top < 1 || right > scrcols || bottom > scrrows) return t;
    for (int r = top; r <= bottom; r++) {
        if (r > top) t += '\n';
        for (int c = left; c <= right; c++) t += static_cast<char>(s.c[r - 1][c - 1].ch);
    }
    return t;
}

std::string scrrow(int row)
{
    return scrtext(1, row, scrcols, row);
}

unsigned char scrattr(int col, int row)
{
    if (col < 1 || row < 1 || col > scrcols || row > scrrows) return 0;
    return conscreen().c[row - 1][col - 1].attr;
}
