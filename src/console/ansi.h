// Draws the screen model on an ANSI/xterm terminal, sending only what changed.
#pragma once

#include "console/screen.h"

#include <string>

// What the terminal shows now, as far as the drawing knows.
struct frame {
    cell shown[scrrows][scrcols];
    bool valid; // false: the terminal's contents are unknown and every cell is sent
};

// The SGR sequence for a DOS attribute. With eight colours a bright foreground is bold.
std::string sgr(unsigned char attr, bool eight);
// Appends to out the bytes that bring the terminal from f to s, cursor included.
void drawframe(frame &f, const screen &s, bool eight, std::string &out);
