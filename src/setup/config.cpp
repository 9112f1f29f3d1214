/*
 * Draws the menu afresh on each turn, since an editor can leave its own text on the screen, and
 * ends on Q or q; an unlisted key only redraws it.
 */
#include "setup/setup.h"

#include "console/conio.h"
#include "setup/ask.h"

void config()
{
    int inchr = 1;
    while (inchr != 'Q') {
        clrscr();
        gotoxy(10, 5);
        cprintf("[C]  Edit Config File");
        gotoxy(10, 6);
        cprintf("[T]  Edit Text File");
        gotoxy(10, 7);
        cprintf("[Q]  Quit");
        gotoxy(10, 9);
        cprintf(" Make Selection (C/T/Q) ");
        inchr = upkey(getch());
        if (inchr == 'C') {
            edconfig();
            inchr = 0;
        } else if (inchr == 'T') {
            edit();
            inchr = 0;
        }
    }
}
