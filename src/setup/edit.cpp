#include "setup/setup.h"

#include "base/rowends.h"
#include "console/conio.h"
#include "console/keys.h"
#include "dos/dfile.h"
#include "setup/ask.h"
#include "setup/layout.h"

#include <cstring>

enum {
    cols = textbox.right - textbox.left + 1, // the editing window
    rows = textbox.bottom - textbox.top + 1,
    textmax = cols * rows - 1 + rows + 1, // every cell but the last, a carriage return a row, NUL
};

// Shows a loaded text in the window, up to its first NUL, its row ends read as a run reads
// them (a CR LF or a lone LF is one CR). A carriage return goes to column 1 of the next row,
// except on the last row and right after a character in the last column, which has already
// wrapped there. Gives whether the text fits: no row longer than the window's, the last row
// short of its last cell, and nothing below it.
static bool showtext(dfile *f)
{
    bool wrapped = false, fits = true;
    int row = 1, len = 0; // the text's row being shown, and its length so far
    char piece[512], last = 0;
    gotoxy(1, 1);
    for (size_t got; (got = dread(piece, sizeof piece, f)) > 0;) {
        const char *nul = static_cast<const char *>(std::memchr(piece, 0, got));
        size_t n = rowends(piece, nul ? static_cast<size_t>(nul - piece) : got, last);
        for (size_t i = 0; i < n; i++) {
            int c = static_cast<unsigned char>(piece[i]);
            if (c == 13) {
                if (!wrapped && wherey() < rows) gotoxy(1, wherey() + 1);
                wrapped = false;
                row++;
                len = 0;
                continue;
            }
            if (row > rows || ++len > (row < rows ? cols : cols - 1)) fits = false;
            wrapped = c != 7 && c != 8 && wherex() == cols;
            putch(c);
        }
        if (nul) break;
    }
    return fits;
}

// One cell left, from a row's first column to the end of the row above.
static void stepleft(int x, int y)
{
    if (x > 1)
        gotoxy(x - 1, y);
    else
        gotoxy(cols, y - 1);
}

static void cursorkey(int code, int x, int y)
{
    switch (code) {
    case sc_home: gotoxy(1, y); break;
    case sc_up: gotoxy(x, y - 1); break;
    case sc_left: stepleft(x, y); break;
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
    if (askkey() == 'Y') return true; // any other key, an extended one too, goes on editing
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
            stepleft(x, y);
        } else if (inchr == 13 || inchr == 10) {
            // Enter, and Ctrl+J as a pasted text's line feed: the window never scrolls
            if (y < rows) gotoxy(1, y + 1);
        } else if (x == cols && y == rows) {
            putch(7); // the bottom right cell is never typed into, so typing never scrolls
        } else
            putch(inchr);
    }
}

// Reads the window back, bottom row first, each row reversed without its trailing blanks
// and after a carriage return. The characters are taken from the copy by position, every
// other byte being an attribute, so that a character 30 is kept like any other.
static size_t rebuild(char *outtext)
{
    size_t n = 0;
    for (int row = textbox.bottom; row >= textbox.top; row--) {
        unsigned char scrbuf[cols * 2];
        char temptext[cols];
        size_t t = 0;
        if (!gettext(textbox.left, row, textbox.right, row, scrbuf, sizeof scrbuf)) continue;
        if (n < textmax - 1) outtext[n++] = 13;
        for (int i = cols - 1; i >= 0; i--) temptext[t++] = static_cast<char>(scrbuf[i * 2]);
        size_t i = 0;
        while (i < t && temptext[i] == ' ') i++;
        for (; i < t && n < textmax - 1; i++) outtext[n++] = temptext[i];
    }
    outtext[n] = '\0';
    return n;
}

// Says below the window, for the whole edit, that the file did not fit it.
static void larger(const char *name)
{
    int x = wherex(), y = wherey();
    leavebox();
    gotoxy(textbox.left, textbox.bottom + 1);
    cprintf("%s is larger than the window; only what it shows is saved", name);
    textattr(boxattr);
    openbox(textbox);
    gotoxy(x, y);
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
        bool fits = showtext(f);
        dclose(f);
        if (!fits) larger(textfile);
    }
    editloop();
    size_t n = rebuild(outtext);
    leavebox();
    clrscr();
    reverse(outtext, n);
    savefile(textfile, sizeof textfile, outtext, n + 1);
}
