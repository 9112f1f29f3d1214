#include "setup/setup.h"

#include "console/conio.h"
#include "console/keys.h"
#include "dos/dfile.h"
#include "setup/ask.h"
#include "setup/layout.h"

enum {
    cols = textbox.right - textbox.left + 1, // the editing window
    rows = textbox.bottom - textbox.top + 1,
    textmax = cols * rows - 1 + rows + 1, // every cell but the last, a carriage return a row, NUL
};

// Shows a loaded text in the window. A carriage return goes to column 1 of the next row,
// except on the last row and right after a character in the last column, which has
// already wrapped there.
static void showtext(dfile *f)
{
    bool wrapped = false;
    gotoxy(1, 1);
    for (int c; (c = dgetc(f)) > 0;) {
        if (c == 13) {
            if (!wrapped && wherey() < rows) gotoxy(1, wherey() + 1);
            wrapped = false;
            continue;
        }
        wrapped = c != 7 && c != 8 && c != 10 && wherex() == cols;
        putch(c);
    }
}

static void cursorkey(int code, int x, int y)
{
    switch (code) {
    case sc_home: gotoxy(1, y); break;
    case sc_up: gotoxy(x, y - 1); break;
    case sc_left:
        if (x > 1)
            gotoxy(x - 1, y);
        else
            gotoxy(cols, y - 1);
        break;
    case sc_right:
        if (x < cols)
            gotoxy(x + 1, y);
        else
            gotoxy(1, y + 1);
        break;
    case sc_end: gotoxy(cols, y); break;
    case sc_down: gotoxy(x, y + 1); break;
    case sc_ctrlend: gotoxy(cols, rows); break;
    case sc_ctrlhome: gotoxy(1, 1); break;
    default: break;
    }
}

// The finish box; true when the sysop confirms the end of editing.
static bool finished()
{
    openbox(finishbox);
    clrscr();
    gotoxy(2, 2);
    cputs("Finished Editing (y/N)");
    if (upkey(getch()) == 'Y') return true;
    textattr(0);
    clrscr();
    textattr(boxattr);
    openbox(textbox);
    gotoxy(cols, rows);
    return false;
}

static void editloop()
{
    for (;;) {
        int inchr = getch();
        int x = wherex(), y = wherey();
        if (inchr == 0) {
            cursorkey(getch(), x, y);
        } else if (inchr == 27) {
            if (finished()) return;
        } else if (inchr == 8) {
            if (x > 1)
                gotoxy(x - 1, y);
            else
                gotoxy(cols, y - 1);
        } else if (x == cols && y == rows) {
            // the bottom right cell is never typed into, so typing never scrolls
        } else if (inchr == 13) {
            gotoxy(1, y + 1);
        } else
            putch(inchr);
    }
}

// Reads the window back, bottom row first, each row reversed without its trailing
// blanks and after a carriage return; dropping every byte 30 drops the attributes.
static size_t rebuild(char *outtext)
{
    size_t n = 0;
    for (int row = textbox.bottom; row >= textbox.top; row--) {
        unsigned char scrbuf[cols * 2];
        char temptext[cols];
        size_t t = 0;
        if (!gettext(textbox.left, row, textbox.right, row, scrbuf, sizeof scrbuf)) continue;
        if (n < textmax - 1) outtext[n++] = 13;
        for (int i = cols * 2 - 1; i >= 0; i--)
            if (scrbuf[i] != boxattr && t < sizeof temptext)
                temptext[t++] = static_cast<char>(scrbuf[i]);
        size_t i = 0;
        while (i < t && temptext[i] == ' ') i++;
        for (; i < t && n < textmax - 1; i++) outtext[n++] = temptext[i];
    }
    outtext[n] = '\0';
    return n;
}

static void reverse(char *s, size_t n)
{
    for (size_t i = 0; i < n / 2; i++) {
        char c = s[i];
        s[i] = s[n - 1 - i];
        s[n - 1 - i] = c;
    }
}

void edit()
{
    char textfile[15] = "";
    char outtext[textmax];
    askname("Enter Textfile to edit: ", textfile, sizeof textfile);
    dfile *f = dopen(textfile, "rb");
    if (!f && !askcreate(textfile)) return;
    clrscr();
    textattr(boxattr);
    openbox(textbox);
    clrscr();
    if (f) {
        showtext(f);
        dclose(f);
    }
    editloop();
    size_t n = rebuild(outtext);
    leavebox();
    clrscr();
    reverse(outtext, n);
    savefile(textfile, sizeof textfile, outtext, n + 1);
}
