#include "setup/ask.h"

#include "base/replace.h"
#include "console/conio.h"
#include "dos/dfile.h"
#include "dos/dospath.h"
#include "os/os.h"

#include <cerrno>
#include <cstring>

enum { namelimit = 12 };

int upkey(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int askkey()
{
    int c = getch();
    if (c != 0) return upkey(c);
    getch(); // the scan code
    return 0;
}

// A key read whole, extended keys passed over.
static int onekey()
{
    int c;
    while ((c = askkey()) == 0) {
    }
    return c;
}

void askname(const char *prompt, char *name, size_t cap)
{
    int inchr = 0;
    while (inchr != 'Y') {
        clrscr();
        gotoxy(10, 10);
        cputs(prompt);
        while (cgets(name, cap, namelimit) == 0) putch(7); // no file has an empty name
        gotoxy(10, 11);
        cprintf("Edit: %s  [y/N] ", name);
        inchr = onekey();
    }
}

bool askcreate(const char *name)
{
    gotoxy(10, 13);
    cprintf("%s doesn't exist, create it [Y/n] ", name);
    int inchr = onekey();
    putch(inchr);
    return inchr != 'N';
}

enum { written, notopened, notwritten };

// Writes the file over what it held, as the DOS editors did: where a rename would lose what
// the sysop set up, and for whatever the open policy (dfile.h) refuses or lets through
// other than a regular file.
static int writeinplace(const char *name, const char *bytes, size_t n)
{
    dfile *f = dopen(name, "wb");
    if (!f) return notopened;
    dwrite(bytes, n, f);
    bool bad = derror(f);
    if (dclose(f) != 0 || bad) return notwritten;
    return written;
}

// The whole file is replaced through a temporary beside it (replace.h), so that a crash
// leaves the old file or the new one. A file with other hard links is written in place,
// since a rename would part it from them, and so is one in a directory the sysop may not
// write, though the file itself may be written.
static int writeout(const char *name, const char *bytes, size_t n)
{
    std::string real, at;
    FileInfo fi;
    bool exists = false, byrename = false;
    if (dospath(name, real)) {
        exists = os.linkinfo(real.c_str(), fi) == 0;
        byrename = exists ? fi.kind == file_regular && fi.links == 1 &&
                                os.mayuse(real.c_str(), may_write | may_aseffect) == 0
                          : errno == ENOENT;
    }
    if (!byrename) return writeinplace(name, bytes, n);
    int r = replacefile(real, bytes, n, at, exists ? &fi : nullptr);
    if (r == replaced) return written;
    if (r == notreplaced) return notwritten;
    if (errno == EACCES || errno == EPERM) return writeinplace(name, bytes, n);
    return notopened;
}

bool savefile(char *name, size_t cap, const char *bytes, size_t n)
{
    for (;;) {
        errno = 0;
        int r = writeout(name, bytes, n);
        if (r == written) return true;
        int e = errno;
        if (r == notopened)
            cprintf("Error Opening %s for output\n\r", name);
        else
            cprintf("Error Writing %s\n\r", name);
        if (e != 0) cprintf("%s\n\r", std::strerror(e)); // why, on the row below
        cputs("Save under another name (Enter discards): ");
        cgets(name, cap, namelimit);
        cputs("\n\r");
        if (!name[0]) {
            cputs("Nothing saved. Press a key ");
            askkey();
            return false;
        }
    }
}
