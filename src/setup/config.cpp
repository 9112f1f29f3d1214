/*
 * Shows the setup menu and runs the chosen editor, over and over until Q; the screen is drawn
 * afresh on each turn, since an editor draws over it.
 */
#include "setup/setup.h"

#include "console/conio.h"
#include "setup/ask.h"

// Runs an editor, marked open on the console while it runs.
static void editor(void (*run)())
{
    conediting(true);
    run();
    conediting(false);
}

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
        // An extended key comes back as 0, matches no choice and only redraws the menu.
        inchr = askkey();
        if (inchr == 'C') {
            editor(edconfig);
            inchr = 0;
        } else if (inchr == 'T') {
            editor(edit);
            inchr = 0;
        }
    }
}
