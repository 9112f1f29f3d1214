/*
 * Drives the text console's output and line input against a scripted screen and keyboard, then
 * reads cells, attributes, cursor and counters back. Calls such as putch, window and cgets take no
 * console argument, so they share one state; scriptopen comes before them in each test or table
 * case, and the tests count on it for a blank screen, a full-size window and attribute 7. Cursor
 * positions are relative to the window and start at 1, while scrtext, scrattr and gettext take
 * screen coordinates.
 */
#include "console/conio.h"
#include "console/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every case works in a 5 x 3 window at screen (11,6)-(15,8).
struct outcase {
    const char *name;
    int x, y;        // start in the window
    std::string out; // characters written
    int wantx, wanty;
    // Three rows of five cells joined by line feeds, with none after the last, so 17 characters.
    std::string box; // the window's rows afterwards
    int bells;
};

TEST(console, character_output)
{
    // A wrap happens as soon as the last column is written, not at the next character: "z" at
    // (5,3) moves on at once, scrolls the window and ends up in row 2 with the cursor at (1,3).
    // The row with a zero byte gives its string lengths, 5 and 17, because a plain literal would
    // end at the zero.
    const std::vector<outcase> cases = {
        {"plain", 1, 1, "ab", 3, 1, "ab   \n     \n     ", 0},
        {"bell is not written", 2, 1, "\a", 2, 1, "     \n     \n     ", 1},
        {"backspace moves left only", 3, 1, "x\b\b", 2, 1, "  x  \n     \n     ", 0},
        {"backspace on column 1 stays", 1, 2, "\b", 1, 2, "     \n     \n     ", 0},
        {"line feed keeps the column", 3, 1, "\na", 4, 2, "     \n  a  \n     ", 0},
        {"carriage return to column 1", 4, 2, "\ra", 2, 2, "     \na    \n     ", 0},
        {"wraps at the right edge", 4, 1, "abc", 2, 2, "   ab\nc    \n     ", 0},
        {"last cell wraps and scrolls", 5, 3, "z", 1, 3, "     \n    z\n     ", 0},
        {"line feeds scroll at the bottom", 1, 1, "top\n\n\n", 4, 3, "     \n     \n     ", 0},
        {"scrolling keeps the rows", 1, 2, "a\nb\nc", 4, 3, "a    \n b   \n  c  ", 0},
        {"other codes are written", 1, 1, std::string("\x01\x1b\x1e\xff\0", 5), 1, 2,
         std::string("\x01\x1b\x1e\xff\0\n     \n     ", 17), 0},
    };
    for (const outcase &k : cases) {
        script s;
        scriptopen(s, "");
        window(11, 6, 15, 8);
        // Has to follow window, which sends the cursor home and sets what these coordinates are
        // relative to.
        gotoxy(k.x, k.y);
        // Read as unsigned char so that \xff reaches putch as 255 and not as a negative number.
        for (unsigned char c : k.out) putch(c);
        EXPECT_EQ(scrtext(11, 6, 15, 8), k.box) << k.name;
        EXPECT_EQ(wherex(), k.wantx) << k.name;
        EXPECT_EQ(wherey(), k.wanty) << k.name;
        EXPECT_EQ(s.bells, k.bells) << k.name;
        // the cells around the window stay blank
        EXPECT_EQ(scrtext(10, 5, 16, 5) + scrtext(10, 9, 16, 9), "              ") << k.name;
        // Two columns one cell wide and three rows high, each read as " \n \n " and joined without
        // a separator.
        EXPECT_EQ(scrtext(10, 6, 10, 8) + scrtext(16, 6, 16, 8), " \n \n  \n \n ") << k.name;
    }
}

TEST(console, attributes_of_written_cleared_and_scrolled_cells)
{
    script s;
    scriptopen(s, "");
    EXPECT_EQ(scrattr(1, 1), 7);
    window(11, 6, 15, 8);
    textattr(0x1e);
    clrscr();
    textattr(0x4f);
    cputs("ab\n");
    textattr(0x71);
    // The cursor is on row 2 after "ab\n", so the first line feed only moves to row 3 and the
    // other two scroll. The new rows take the attribute current at that moment, 0x71.
    cputs("\n\n\n");
    EXPECT_EQ(scrattr(11, 6), 0x1e); // was row 3 before two scrolls
    EXPECT_EQ(scrattr(11, 7), 0x71); // blanked by a scroll
    EXPECT_EQ(scrattr(11, 8), 0x71);
    EXPECT_EQ(scrattr(10, 6), 7);
    EXPECT_EQ(scrattr(16, 8), 7);
}

TEST(console, gotoxy_outside_the_window_is_ignored)
{
    script s;
    scriptopen(s, "");
    window(11, 6, 15, 8);
    gotoxy(3, 2);
    // The limits are the window's, 5 by 3: (6,1) and (1,4) are one too far, and (80,25) is refused
    // although the screen has that cell.
    const int bad[][2] = {{0, 1}, {1, 0}, {6, 1}, {1, 4}, {-1, -1}, {80, 25}};
    for (const auto &p : bad) {
        gotoxy(p[0], p[1]);
        EXPECT_EQ(wherex(), 3) << p[0] << "," << p[1];
        EXPECT_EQ(wherey(), 2) << p[0] << "," << p[1];
    }
    gotoxy(5, 3);
    EXPECT_EQ(wherex(), 5);
    EXPECT_EQ(wherey(), 3);
}

TEST(console, window_puts_the_cursor_home_and_refuses_bad_corners)
{
    script s;
    scriptopen(s, "");
    window(10, 2, 70, 12);
    // The window is 70 - 10 + 1 = 61 columns by 11 rows, so this is its far corner.
    gotoxy(61, 11);
    // Refused in turn for a left edge of 0, a right edge past column 80, and a left edge beyond
    // the right one.
    window(0, 1, 80, 25);
    window(1, 1, 81, 25);
    window(20, 5, 10, 6);
    EXPECT_EQ(wherex(), 61); // refused windows change nothing
    // Setting the corners already in force still sends the cursor home.
    window(10, 2, 70, 12);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    cputs("x");
    EXPECT_EQ(scrtext(10, 2, 10, 2), "x");
}

TEST(console, formatted_output)
{
    script s;
    scriptopen(s, "");
    gotoxy(10, 11);
    int n = cprintf("Edit: %s  [y/N] %u%%", "a.cfg", 42u);
    EXPECT_EQ(n, 22);
    EXPECT_EQ(scrrow(11).substr(9, 22), "Edit: a.cfg  [y/N] 42%");
    std::string longtext(200, 'w');
    // Starts at column 32 of row 11: 49 characters fill that row, 80 the next, and the remaining
    // 71 end on row 13.
    cprintf("%s", longtext.c_str()); // longer than a row: wraps through putch
    EXPECT_EQ(wherey(), 13);
}

struct linecase {
    const char *name;
    std::string keys;
    int limit;
    std::string want;
    std::string shown; // the row the input was echoed on, from column 1
};

TEST(console, line_input)
{
    // A zero and the code after it are dropped as a pair, so the K in "a\0Kb" is not taken for a
    // letter. The limit counts what is held, not what was typed: with limit 2, "ab\bcd" drops b,
    // takes c and ignores d.
    const std::vector<linecase> cases = {
        {"plain", "abc\r", 12, "abc", "abc   "},
        {"enter alone", "\r", 12, "", "      "},
        {"limit ignores more keys", "abcdef\r", 3, "abc", "abc   "},
        {"one character", "yn\r", 1, "y", "y     "},
        {"backspace removes and erases", "abc\b\bx\r", 12, "ax", "ax    "},
        {"backspace on empty input", "\b\bab\r", 12, "ab", "ab    "},
        {"room again after backspace", "ab\bcd\r", 2, "ac", "ac    "},
        {"extended keys ignored", std::string("a\0Kb\0\x48\r", 7), 12, "ab", "ab    "},
        {"control codes ignored", "a\x1b\tb\r", 12, "ab", "ab    "},
        {"high codes kept", "\xe9\xff\r", 12, "\xe9\xff", "\xe9\xff    "},
    };
    for (const linecase &k : cases) {
        script s;
        scriptopen(s, k.keys);
        gotoxy(1, 3);
        char buf[81];
        int n = cgets(buf, sizeof buf, k.limit);
        EXPECT_EQ(std::string(buf), k.want) << k.name;
        EXPECT_EQ(n, static_cast<int>(k.want.size())) << k.name;
        EXPECT_EQ(scrrow(3).substr(0, 6), k.shown) << k.name;
        EXPECT_EQ(wherex(), n + 1) << k.name;
        // Reading stops exactly at Enter, with no key left over.
        EXPECT_EQ(s.next, k.keys.size()) << k.name;
    }
}

TEST(console, line_input_never_exceeds_its_buffer)
{
    script s;
    scriptopen(s, "abcdefgh\r");
    char buf[4];
    // The buffer wins over the limit of 80: three characters and the terminating zero fill its
    // four bytes.
    EXPECT_EQ(cgets(buf, sizeof buf, 80), 3);
    EXPECT_EQ(std::string(buf), "abc");
}

TEST(console, backspace_after_a_wrap_erases_on_the_row_above)
{
    script s;
    // Five characters fill row 1 and f lands on row 2. The first backspace erases f; the second
    // must climb to column 5 of row 1 to erase e, which a backspace through putch does not do, as
    // it stays on column 1.
    scriptopen(s, "abcdef\b\b\r");
    window(11, 6, 15, 8);
    char buf[16];
    cgets(buf, sizeof buf, 12);
    EXPECT_EQ(std::string(buf), "abcd");
    EXPECT_EQ(scrtext(11, 6, 15, 7), "abcd \n     ");
    EXPECT_EQ(wherex(), 5);
    EXPECT_EQ(wherey(), 1);
}

TEST(console, screen_copy)
{
    script s;
    scriptopen(s, "");
    textattr(0x1e);
    // Column 79 and not 80, since writing the last cell would wrap and scroll the screen.
    gotoxy(79, 25);
    cputs("x");
    textattr(0x07);
    gotoxy(1, 1);
    cputs("ab");
    unsigned char buf[8];
    // Each cell takes two bytes, character then attribute, row by row, so 2 x 2 cells need all 8.
    ASSERT_EQ(gettext(1, 1, 2, 2, buf, sizeof buf), 1);
    const unsigned char want[8] = {'a', 7, 'b', 7, ' ', 7, ' ', 7};
    EXPECT_EQ(std::string(buf, buf + 8), std::string(want, want + 8));
    ASSERT_EQ(gettext(79, 25, 80, 25, buf, 4), 1);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(buf[1], 0x1e);
    EXPECT_EQ(buf[2], ' ');
    EXPECT_EQ(gettext(1, 1, 2, 2, buf, 7), 0);     // does not fit the buffer
    EXPECT_EQ(gettext(80, 25, 81, 25, buf, 8), 0); // off the screen
    EXPECT_EQ(gettext(2, 1, 1, 1, buf, 8), 0);
}

TEST(console, key_read_shows_the_screen_first)
{
    script s;
    scriptopen(s, std::string("\0\x48q", 3));
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 72);
    EXPECT_EQ(getch(), 'q');
    // One show per getch, the second half of the extended key included.
    EXPECT_EQ(s.shows, 3);
    // Reading past the script throws, so input code that wants too many keys fails instead of
    // waiting.
    EXPECT_THROW(getch(), scriptend);
}

// Esc gives up a line only where asked; a character past the limit rings the bell.
TEST(console, line_input_esc_and_the_bell)
{
    const struct {
        const char *keys;
        int limit;
        bool esc;
        // The returned length, or -1 for a line given up with Esc, which also leaves the buffer
        // empty. In "abcd\b\bxy" with limit 2 only c and d ring; the backspaces then make room for
        // x and y.
        int n, bells;
        const char *want;
    } cases[] = {
        {"ab\x1b"
         "c\r",
         12, false, 3, 0, "abc"},
        {"ab\x1b", 12, true, -1, 0, ""},
        {"\x1b", 12, true, -1, 0, ""},
        {"abcd\r", 2, true, 2, 2, "ab"},
        {"abcd\b\bxy\r", 2, false, 2, 2, "xy"},
    };
    for (const auto &k : cases) {
        script s;
        scriptopen(s, k.keys);
        char buf[81];
        EXPECT_EQ(cgets(buf, sizeof buf, k.limit, k.esc), k.n) << k.keys;
        EXPECT_EQ(std::string(buf), k.want) << k.keys;
        EXPECT_EQ(s.bells, k.bells) << k.keys;
        EXPECT_EQ(s.next, s.keys.size()) << k.keys;
    }
}
