/*
 * Opens the terminal, then the console on it, runs the menu and closes both in reverse order.
 */
#include "setup/setup.h"

#include "console/conio.h"
#include "console/term.h"

#include <cstdio>

int runsetup()
{
    conback back;
    char msg[200];
    if (termopen(&back, msg, sizeof msg) != 0) {
        std::fprintf(stderr, "%s\n", msg);
        return 1;
    }
    conopen(&back);
    config();
    conclose();
    termclose();
    return 0;
}
