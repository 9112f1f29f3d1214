// The text screen as the DOS adapter held it: 80 x 25 cells of character and attribute.
#pragma once

enum { scrcols = 80, scrrows = 25 };

struct cell {
    unsigned char ch;
    unsigned char attr; // bits 0-3 foreground, 4-6 background, 7 blink
};

struct screen {
    cell c[scrrows][scrcols];     // [row][column], both 0-based here
    int left, top, right, bottom; // current text window, 1-based screen corners
    int x, y;                     // cursor, 1-based inside the window
    unsigned char attr;           // attribute for everything written or cleared
    bool editing;                 // an editor is open: leaving now would lose its work
};
