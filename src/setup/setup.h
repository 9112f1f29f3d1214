// The set-up screens: the menu and the two editors, shown on the text console.
#pragma once

// Opens the console on the terminal, runs the menu until the sysop quits, restores the
// terminal. Returns the exit status: 0, or 1 when there is no terminal to show it on.
int runsetup();

// The set-up menu and the editors it starts.
void config();
void edconfig();
void edit();
