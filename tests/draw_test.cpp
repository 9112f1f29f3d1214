#include "console/ansi.h"
#include "console/conio.h"
#include "console/cp437.h"
#include "console/script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(cp437, every_code_has_its_own_glyph)
{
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
        size_t n = cp437utf8(k.c, buf);
        EXPECT_EQ(std::string(buf, n), k.utf8) << int(k.c);
    }
}

TEST(ansi, dos_attributes_as_colours)
{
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
    drawframe(f, conscreen(), false, first);
    EXPECT_GT(first.size(), 2000u); // every cell once
    std::string none;
    drawframe(f, conscreen(), false, none);
    EXPECT_EQ(none, "\x1b[1;1H"); // only the cursor
    gotoxy(10, 5);
    textattr(0x1e);
    cputs("ab");
    gotoxy(80, 24);
    cputs("\xc9");
    std::string some;
    drawframe(f, conscreen(), false, some);
    EXPECT_EQ(some, "\x1b[5;10H\x1b[0;93;44mab\x1b[24;80H\xe2\x95\x94\x1b[25;1H");
}
