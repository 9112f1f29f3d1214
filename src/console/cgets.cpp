#include "console/conio.h"

// Blanks the character before the cursor and moves onto it, back across a wrap too.
static void rubout()
{
    const screen &s = conscreen();
    int x = wherex(), y = wherey();
    if (x > 1)
        x--;
    else if (y > 1) {
        x = s.right - s.left + 1;
        y--;
    } else
        return;
    unsigned char k[2] = {' ', s.attr};
    int sx = s.left + x - 1, sy = s.top + y - 1;
    puttext(sx, sy, sx, sy, k, sizeof k);
    gotoxy(x, y);
}

int cgets(char *buf, size_t cap, int limit, bool esc)
{
    int n = 0;
    if (cap == 0) return 0;
    if (limit > static_cast<int>(cap) - 1) limit = static_cast<int>(cap) - 1;
    for (;;) {
        int c = getch();
        if (c == 13) break;
        if (c == 27 && esc) {
            buf[0] = '\0';
            return -1;
        }
        if (c == 0) {
            getch(); // the scan code of an extended key, which line input ignores
            continue;
        }
        if (c == 8) {
            if (n > 0) {
                n--;
                rubout();
            }
            continue;
        }
        if (c < 32) continue;
        if (n >= limit) {
            putch(7); // a character past the limit is refused
            continue;
        }
        buf[n++] = static_cast<char>(c);
        putch(c);
    }
    buf[n] = '\0';
    return n;
}
