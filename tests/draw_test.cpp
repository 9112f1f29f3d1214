/*
 * Checks how a DOS text screen is turned into terminal output: code page 437 to Unicode and UTF-8,
 * attributes to colour sequences, and the screen to the least text that updates a terminal. The
 * screen tests open a script, write through the console calls, and pass conscreen() to
 * drawframe(). The frame remembers what was last sent, so one frame must be kept across the calls
 * whose differences are checked. viewfor() chooses the rows to show from the terminal's height and
 * the cursor.
 */
#include "base/cp437.h"
#include "console/ansi.h"
#include "console/conio.h"
#include "console/script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(cp437, every_code_has_its_own_glyph)
{
    // A set drops duplicates, so 256 entries mean that no two codes share a glyph. The way back is
    // checked from code 1 on.
    std::set<unsigned> seen;
    for (int c = 0; c < 256; c++) seen.insert(cp437uni(static_cast<unsigned char>(c)));
    EXPECT_EQ(seen.size(), 256u);
    for (int c = 1; c < 256; c++) EXPECT_EQ(unicp437(cp437uni(static_cast<unsigned char>(c))), c);
}

TEST(cp437, glyphs_as_utf8)
{
    const struct {
        unsigned char c;
        const char *utf8;
    } cases[] = {{'A', "A"},
                 {' ', " "},
                 {0x01, "\xe2\x98\xba"},
                 {0x82, "\xc3\xa9"},
                 {0xb0, "\xe2\x96\x91"},
                 {0xc9, "\xe2\x95\x94"},
                 {0xe1, "\xc3\x9f"},
                 {0xff, "\xc2\xa0"},
                 {0x7f, "\xe2\x8c\x82"}};
    for (const auto &k : cases) {
        char buf[4];
        // The buffer is used with the returned length, not as a null-terminated string.
        size_t n = cp437utf8(k.c, buf);
        EXPECT_EQ(std::string(buf, n), k.utf8) << int(k.c);
    }
}

TEST(ansi, dos_attributes_as_colours)
{
    // The low four bits are the foreground, the next three the background, the top one blinking.
    // DOS has blue as 1 and red as 4, ANSI the reverse: in 0x1e the foreground 6 becomes 3, bright
    // 93, and the background 1 becomes 4, giving 44.
    const struct {
        unsigned char attr;
        bool eight;
        const char *want;
    } cases[] = {
        {0x07, false, "\x1b[0;37;40m"},  // light grey on black
        {0x1e, false, "\x1b[0;93;44m"},  // yellow on blue: red and blue bits swapped
        {0x1e, true, "\x1b[0;1;33;44m"}, // bright as bold with eight colours
        {0x41, false, "\x1b[0;34;41m"},  // blue on red
        {0x00, false, "\x1b[0;30;40m"},
        {0x9c, false, "\x1b[0;91;44;5m"}, // blinking light red on blue
        {0x63, true, "\x1b[0;36;43m"},    // cyan on brown
    };
    for (const auto &k : cases) EXPECT_EQ(sgr(k.attr, k.eight), k.want) << int(k.attr);
}

TEST(ansi, only_changed_cells_are_sent)
{
    script s;
    scriptopen(s, "");
    frame f{};
    std::string first;
    drawframe(f, conscreen(), {1, 25}, false, first);
    EXPECT_GT(first.size(), 2000u); // every cell once
    std::string none;
    drawframe(f, conscreen(), {1, 25}, false, none);
    EXPECT_EQ(none, "\x1b[1;1H"); // only the cursor
    gotoxy(10, 5);
    textattr(0x1e);
    cputs("ab");
    gotoxy(80, 24);
    cputs("\xc9");
    std::string some;
    drawframe(f, conscreen(), {1, 25}, false, some);
    // gotoxy() takes the column first, the sequence the row first. The second cell has the same
    // attribute, so no colour is sent again, and writing in column 80 moves the cursor to row 25.
    EXPECT_EQ(some, "\x1b[5;10H\x1b[0;93;44mab\x1b[24;80H\xe2\x95\x94\x1b[25;1H");
}

TEST(ansi, view_of_a_terminal)
{
    // A cursor below the terminal's last row moves the view just far enough: row 25 on 24 rows
    // gives top 25 - 24 + 1 = 2.
    const struct {
        int termrows, cursorrow;
        view want;
    } cases[] = {
        {25, 25, {1, 25}}, {30, 25, {1, 25}}, {24, 1, {1, 24}},
        {24, 24, {1, 24}}, {24, 25, {2, 24}},
    };
    script s;
    scriptopen(s, "");
    for (const auto &k : cases) {
        gotoxy(1, k.cursorrow);
        view v = viewfor(conscreen(), k.termrows);
        EXPECT_EQ(v.top, k.want.top) << k.termrows << " rows, cursor on " << k.cursorrow;
        EXPECT_EQ(v.height, k.want.height) << k.termrows << " rows, cursor on " << k.cursorrow;
    }
    // Row 4 of a window that starts at row 14 is screen row 17, which fits into 24 rows.
    window(10, 14, 70, 17); // the cursor counts on the screen, not in the window
    gotoxy(1, 4);
    EXPECT_EQ(viewfor(conscreen(), 24).top, 1);
}

TEST(ansi, a_24_row_view_scrolls_with_the_cursor)
{
    script s;
    scriptopen(s, "");
    gotoxy(1, 1);
    cputs("top");
    gotoxy(1, 25);
    cputs("last");
    gotoxy(1, 24);
    frame f{};
    std::string first;
    drawframe(f, conscreen(), viewfor(conscreen(), 24), false, first);
    EXPECT_EQ(first.find("last"), std::string::npos); // row 25 is not drawn
    EXPECT_EQ(first.find("\x1b[25;"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 7), "\x1b[24;1H");
    gotoxy(5, 25);
    std::string down;
    drawframe(f, conscreen(), viewfor(conscreen(), 24), false, down);
    // Every row moves up one: the terminal's row 1 shows row 2, its row 24 shows row 25.
    EXPECT_EQ(down.find("\x1b[1;1H\x1b[0;37;40m   "), 0u) << down; // "top" has left row 1
    EXPECT_NE(down.find("\x1b[24;1Hlast"), std::string::npos) << down;
    // With the view starting at row 2, screen row 25 is the terminal's row 24.
    EXPECT_EQ(down.substr(down.size() - 7), "\x1b[24;5H");
    EXPECT_EQ(down.find("\x1b[25;"), std::string::npos);
    // Row 9 fits without scrolling, so the view returns to the top and the changed rows are sent
    // again.
    gotoxy(1, 9);
    std::string back;
    drawframe(f, conscreen(), viewfor(conscreen(), 24), false, back);
    EXPECT_EQ(back.find("\x1b[1;1H\x1b[0;37;40mtop"), 0u) << back;
    EXPECT_EQ(back.find("last"), std::string::npos);
    EXPECT_EQ(back.substr(back.size() - 6), "\x1b[9;1H");
}
