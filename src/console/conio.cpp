/*
 * Keeps one in-memory screen that the writing calls change and a backend displays. Output goes
 * through putch, which stores cells at the window-relative cursor and wraps or scrolls, while
 * gettext and puttext copy rectangles by screen corners, ignoring window and cursor. Nothing
 * written is displayed until getch hands the screen to the backend and then waits for a key.
 * conopen must come before the first getch, which aborts without a backend.
 */
#include "console/conio.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static screen con;
static conback *back;

static int winw()
{
    return con.right - con.left + 1;
}
static int winh()
{
    return con.bottom - con.top + 1;
}

static void blank(cell &k)
{
    k.ch = ' ';
    k.attr = con.attr;
}

void conopen(conback *b)
{
    // Only the pointer is kept, so the backend must outlive its use here, until conclose or
    // another conopen.
    back = b;
    // Set before the cells are cleared, because blank takes its attribute from here.
    con.attr = 7;
    con.left = 1;
    con.top = 1;
    con.right = scrcols;
    con.bottom = scrrows;
    for (auto &row : con.c)
        for (auto &k : row) blank(k);
    con.x = 1;
    con.y = 1;
    con.editing = false;
}

void conclose()
{
    // The screen contents stay readable; from here on a bell is silent and getch aborts.
    back = nullptr;
}

void conediting(bool on)
{
    con.editing = on;
}

const screen &conscreen()
{
    return con;
}

void window(int left, int top, int right, int bottom)
{
    if (left < 1 || top < 1 || right > scrcols || bottom > scrrows) return;
    if (left > right || top > bottom) return;
    con.left = left;
    con.top = top;
    con.right = right;
    con.bottom = bottom;
    con.x = 1;
    con.y = 1;
}

void textattr(int attr)
{
    con.attr = static_cast<unsigned char>(attr);
}

// Blanks the window's top row cell by cell and copies it to the rows below: the set-up
// screens clear the screen on every key, so this is the console's busiest loop.
void clrscr()
{
    cell *first = &con.c[con.top - 1][con.left - 1];
    for (int c = 0; c < winw(); c++) blank(first[c]);
    for (int r = con.top + 1; r <= con.bottom; r++)
        std::memcpy(&con.c[r - 1][con.left - 1], first, static_cast<size_t>(winw()) * sizeof(cell));
    con.x = 1;
    con.y = 1;
}

void gotoxy(int x, int y)
{
    if (x < 1 || y < 1 || x > winw() || y > winh()) return;
    con.x = x;
    con.y = y;
}

int wherex()
{
    return con.x;
}
int wherey()
{
    return con.y;
}

// Moves the window's rows up by one and blanks its bottom row.
static void scrollup()
{
    // Rows go from the top down, so each is copied before the next one overwrites it.
    for (int r = con.top; r < con.bottom; r++)
        std::memmove(&con.c[r - 1][con.left - 1], &con.c[r][con.left - 1],
                     static_cast<size_t>(winw()) * sizeof(cell));
    for (int c = con.left; c <= con.right; c++) blank(con.c[con.bottom - 1][c - 1]);
}

// The column is kept, so text needs a 13 as well as a 10 to begin a new line at the left edge.
static void linefeed()
{
    if (con.y < winh())
        con.y++;
    else
        scrollup();
}

void putch(int c)
{
    switch (c) {
    case 7:
        if (back) back->bell(back->ctx);
        return;
    case 8:
        if (con.x > 1) con.x--;
        return;
    case 10: linefeed(); return;
    case 13: con.x = 1; return;
    default: break;
    }
    // Window corner and cursor both count from 1, hence the 2: with top 5 and y 3 the row index is
    // 6, screen row 7.
    cell &k = con.c[con.top + con.y - 2][con.left + con.x - 2];
    k.ch = static_cast<unsigned char>(c);
    k.attr = con.attr;
    // The wrap comes right after the last column is written, so filling the window's bottom right
    // cell scrolls it at once; puttext can fill that cell without scrolling.
    if (++con.x > winw()) {
        con.x = 1;
        linefeed();
    }
}

void cputs(const char *s)
{
    for (; *s; s++) putch(static_cast<unsigned char>(*s));
}

int cprintf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The measuring pass uses up ap, so the second pass needs its own copy.
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return n;
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, again);
    va_end(again);
    // Counting to n instead of stopping at a zero byte lets a %c of 0 reach its cell.
    for (int i = 0; i < n; i++) putch(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
    return n;
}

// Bytes a screen rectangle takes as character and attribute, or 0 when it is off the screen.
static size_t rectsize(int left, int top, int right, int bottom)
{
    if (left < 1 || top < 1 || right > scrcols || bottom > scrrows) return 0;
    if (left > right || top > bottom) return 0;
    // Two bytes a cell: the whole screen takes 80 * 25 * 2 = 4000.
    return static_cast<size_t>((right - left + 1) * (bottom - top + 1)) * 2;
}

int gettext(int left, int top, int right, int bottom, unsigned char *dest, size_t cap)
{
    size_t need = rectsize(left, top, right, bottom);
    if (need == 0 || need > cap) return 0;
    for (int r = top; r <= bottom; r++)
        for (int c = left; c <= right; c++) {
            *dest++ = con.c[r - 1][c - 1].ch;
            *dest++ = con.c[r - 1][c - 1].attr;
        }
    return 1;
}

int puttext(int left, int top, int right, int bottom, const unsigned char *src, size_t len)
{
    size_t need = rectsize(left, top, right, bottom);
    if (need == 0 || need > len) return 0;
    for (int r = top; r <= bottom; r++)
        for (int c = left; c <= right; c++) {
            con.c[r - 1][c - 1].ch = *src++;
            con.c[r - 1][c - 1].attr = *src++;
        }
    return 1;
}

int getch()
{
    if (!back) {
        std::fputs("quillon: key read before the console was opened\n", stderr);
        std::abort();
    }
    back->show(back->ctx, con);
    return back->key(back->ctx);
}
