// The console on the controlling terminal: raw keys, the alternate screen, colours.
#pragma once

#include "console/conio.h"

// Takes over the terminal on standard input and output and fills b to drive it.
// Returns 0, or -1 with a message for standard error in msg when there is no terminal.
int termopen(conback *b, char *msg, size_t cap);
// Gives the terminal back as it was found; also done on exit and on fatal signals.
void termclose();
