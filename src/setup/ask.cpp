/*
 * Runs the console questions about file names and saves a finished text. savefile repeats writeout
 * until it succeeds or the name is left empty, and each new name replaces the old one in the
 * caller's buffer.
 */
#include "setup/ask.h"

#include "console/conio.h"
#include "dos/dfile.h"

enum { namelimit = 12 };

int upkey(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

void askname(const char *prompt, char *name, size_t cap)
{
    int inchr = 0;
    while (inchr != 'Y') {
        clrscr();
        gotoxy(10, 10);
        cputs(prompt);
        cgets(name, cap, namelimit);
        gotoxy(10, 11);
        cprintf("Edit: %s  [y/N] ", name);
        inchr = upkey(getch());
    }
}

bool askcreate(const char *name)
{
    gotoxy(10, 13);
    cprintf("%s doesn't exist, create it [Y/n] ", name);
    int inchr = upkey(getch());
    putch(inchr);
    return inchr != 'N';
}

enum { written, notopened, notwritten };

static int writeout(const char *name, const char *bytes, size_t n)
{
    dfile *f = dopen(name, "wb");
    if (!f) return notopened;
    dwrite(bytes, n, f);
    // The error state is read while f is still open; dclose stands first in the test below, so f
    // is closed even after a failed write.
    bool bad = derror(f);
    if (dclose(f) != 0 || bad) return notwritten;
    return written;
}

bool savefile(char *name, size_t cap, const char *bytes, size_t n)
{
    for (;;) {
        int r = writeout(name, bytes, n);
        if (r == written) return true;
        if (r == notopened)
            cprintf("Error Opening %s for output\n\r", name);
        else
            cprintf("Error Writing %s\n\r", name);
        cputs("Save under another name (Enter discards): ");
        cgets(name, cap, namelimit);
        cputs("\n\r");
        // The caller's name is already empty by now, and the bytes remain the caller's.
        if (!name[0]) {
            cputs("Nothing saved. Press a key ");
            getch();
            return false;
        }
    }
}
