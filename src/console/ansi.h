// Draws the screen model on an ANSI/xterm terminal, sending only what changed.
#pragma once

#include "console/screen.h"

#include <string>

// What the terminal shows now, as far as the drawing knows.
struct frame {
    cell shown[scrrows][scrcols]; // by the terminal's rows
    bool valid; // false: the terminal's contents are unknown and every cell is sent
    int cs;     // the terminal's character set (charset.h)
};

// The rows a terminal of at least 80 x 24 shows of the 80 x 25 model.
struct view {
    int top;    // the model row on the terminal's first row
    int height; // rows shown: 25, or 24 on a terminal of 24 rows
};

// The view of a terminal of that many rows: from row 1, moved down by one while the
// cursor is on row 25 of a 24-row terminal, so that the cursor's row is always shown.
view viewfor(const screen &s, int termrows);
// The SGR sequence for a DOS attribute. With eight colours a bright foreground is bold.
std::string sgr(unsigned char attr, bool eight);
// Appends to out the bytes that bring the terminal from f to the view of s, cursor included.
void drawframe(frame &f, const screen &s, view v, bool eight, std::string &out);
