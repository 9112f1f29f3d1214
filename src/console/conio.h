// The DOS text console: a screen model the set-up screens write to, and the key input,
// shown and fed by a backend (the terminal, or a script in the tests).
#pragma once

#include "console/screen.h"

#include <cstddef>

// A backend: brings a display up to the model and delivers DOS key codes.
struct conback {
    void *ctx;
    void (*show)(void *ctx, const screen &s); // called before every key read
    int (*key)(void *ctx);                    // next key code 0-255; blocks
    void (*bell)(void *ctx);
};

// Starts the console on a backend: blank screen in attribute 7, the whole screen as the
// window, the cursor at (1,1).
void conopen(conback *b);
void conclose();
// Says whether an editor is open, for a backend that could otherwise let the sysop leave.
void conediting(bool on);
// The model, for backends and tests.
const screen &conscreen();

// Selects a window by its screen corners and puts the cursor at its (1,1); a window
// that does not fit the screen is ignored.
void window(int left, int top, int right, int bottom);
void textattr(int attr);
// Blanks the window in the current attribute; the cursor goes to (1,1).
void clrscr();
// Moves the cursor inside the window; a position outside it is ignored.
void gotoxy(int x, int y);
int wherex();
int wherey();
// Writes one character: 7 bell, 8 left unless on column 1, 10 down, 13 to column 1,
// every other code into the cell; wraps at the right edge, scrolls at the bottom.
void putch(int c);
void cputs(const char *s);
int cprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Copies a screen rectangle (screen corners) as character and attribute bytes. Returns 1,
// or 0 (nothing copied) when the rectangle is off the screen or does not fit in cap bytes.
int gettext(int left, int top, int right, int bottom, unsigned char *dest, size_t cap);
// Writes such bytes back into a screen rectangle; the cursor does not move.
int puttext(int left, int top, int right, int bottom, const unsigned char *src, size_t len);

// Reads one key code without echo; an extended key gives 0 and then its scan code.
int getch();
// Reads a line with echo: at most limit characters (and never more than cap - 1; one more
// rings the bell), Backspace removes the last one, Enter ends it and is not stored. Returns
// its length. With esc, Esc gives up the line: -1, and buf empty.
int cgets(char *buf, size_t cap, int limit, bool esc = false);
