/*
 * Checks how a screen character, held as a CP437 code, becomes the bytes a terminal gets in UTF-8,
 * CP437, Latin-1 or ASCII. The first two tests call the conversion directly through bytes(), one
 * on chosen characters and one on the whole range of 256 codes. The third goes through the
 * console, writing to the screen and comparing what drawframe sends. The last checks which set
 * termcharset picks from the environment, which envset changes for one case at a time and then
 * puts back.
 */
#include "console/ansi.h"
#include "console/charset.h"
#include "console/conio.h"
#include "console/script.h"
#include "fileutil.h"
#include "latin1.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

static std::string bytes(unsigned char c, int cs)
{
    // charbytes fills the buffer and returns the count before the string is built from both, so no
    // terminating NUL is needed.
    char out[4];
    return std::string(out, charbytes(c, cs, out));
}

TEST(charset, screen_characters_in_each_set)
{
    // Drawing characters fall back to a look-alike: 0xc9 gives + in Latin-1 and ASCII, while a
    // letter the set lacks gives a question mark.
    const struct {
        unsigned char c;
        const char *utf8, *cp437, *latin1, *ascii;
    } cases[] = {
        {'A', "A", "A", "A", "A"},
        {0x82, "\xc3\xa9", "\x82", "\xe9", "?"},  // é
        {0x80, "\xc3\x87", "\x80", "\xc7", "?"},  // Ç: 0x80 itself only to CP437
        {0x9b, "\xc2\xa2", "\x9b", "\xa2", "?"},  // ¢
        {0x9e, "\xe2\x82\xa7", "\x9e", "?", "?"}, // ₧, which Latin-1 lacks
        {0xe1, "\xc3\x9f", "\xe1", "\xdf", "?"},  // ß
        {0xff, "\xc2\xa0", "\xff", "\xa0", "?"},  // no-break space
        {0x14, "\xc2\xb6", "?", "\xb6", "?"},     // ¶, a control code in CP437 bytes
        {0x1b, "\xe2\x86\x90", "?", "?", "?"},    // ESC shown as its glyph, never sent
        {0x7f, "\xe2\x8c\x82", "?", "?", "?"},    // ⌂
        {0x01, "\xe2\x98\xba", "?", "?", "?"},    // ☺
        {0xb3, "\xe2\x94\x82", "\xb3", "|", "|"}, // │
        {0xba, "\xe2\x95\x91", "\xba", "|", "|"}, // ║
        {0xc4, "\xe2\x94\x80", "\xc4", "-", "-"}, // ─
        {0xcd, "\xe2\x95\x90", "\xcd", "-", "-"}, // ═
        {0xc9, "\xe2\x95\x94", "\xc9", "+", "+"}, // ╔
        {0xc5, "\xe2\x94\xbc", "\xc5", "+", "+"}, // ┼
        {0xda, "\xe2\x94\x8c", "\xda", "+", "+"}, // ┌
        {0xb0, "\xe2\x96\x91", "\xb0", "#", "#"}, // ░
        {0xdb, "\xe2\x96\x88", "\xdb", "#", "#"}, // █
        {0xdf, "\xe2\x96\x80", "\xdf", "#", "#"}, // ▀
        {0xe0, "\xce\xb1", "\xe0", "?", "?"},     // α
    };
    for (const auto &k : cases) {
        EXPECT_BYTES(k.utf8, bytes(k.c, cs_utf8)) << int(k.c);
        EXPECT_BYTES(k.cp437, bytes(k.c, cs_cp437)) << int(k.c);
        EXPECT_BYTES(k.latin1, bytes(k.c, cs_latin1)) << int(k.c);
        EXPECT_BYTES(k.ascii, bytes(k.c, cs_ascii)) << int(k.c);
    }
}

// No set but UTF-8 gets a control code or a byte from 128 to 159; ASCII gets nothing from
// 128 up; CP437 gets every character that is not a control code as it is; what Latin-1 gets
// from 160 up is read back as the same character.
TEST(charset, every_character_in_the_8_bit_sets)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; i++) {
        unsigned char c = static_cast<unsigned char>(i);
        bool control = c < 0x20 || c == 0x7f;
        for (int cs : {cs_cp437, cs_latin1, cs_ascii}) {
            std::string b = bytes(c, cs);
            // An assertion that ends the test, since b[0] below needs a byte to be there.
            ASSERT_EQ(b.size(), 1u) << i << " in " << cs;
            unsigned char o = static_cast<unsigned char>(b[0]);
            EXPECT_FALSE(o < 0x20 || o == 0x7f) << i << " in " << cs;
            EXPECT_TRUE(cs == cs_cp437 || o < 0x80 || o >= 0xa0) << i << " in " << cs;
            EXPECT_TRUE(cs != cs_ascii || o < 0x80) << i;
            EXPECT_TRUE(cs != cs_cp437 || control || o == c) << i;
            // Reading back also proves that no two characters share a Latin-1 byte from 160 up:
            // 0x82 goes out as 0xe9 and must return as 0x82.
            EXPECT_TRUE(cs != cs_latin1 || o < 0xa0 || charkey(o, cs_latin1) == c) << i;
        }
    }
}

TEST(charset, the_drawing_sends_the_terminals_set)
{
    script s;
    scriptopen(s, "");
    frame f{};
    f.cs = cs_latin1;
    std::string first;
    // Brings f level with the still empty screen, so that the second drawing holds only what
    // changed in between.
    drawframe(f, conscreen(), {1, 25}, false, first);
    gotoxy(3, 2);
    // The literal is split because the letters of caf are hex digits and would be taken into the
    // \xbb escape.
    cputs("\xc9\xcd\xbb"
          "caf\x82\x1b[2J");
    std::string some;
    drawframe(f, conscreen(), {1, 25}, false, some);
    // Eleven cells are written from column 3, which leaves the cursor at column 14; the ESC among
    // them arrives as a question mark, so [2J is plain text.
    EXPECT_BYTES("\x1b[2;3H\x1b[0;37;40m+-+caf\xe9?[2J\x1b[2;14H", some);
}

// Sets environment variables for the length of a test.
struct envset {
    std::vector<std::pair<std::string, std::string>> old;
    void set(const char *name, const std::string &v)
    {
        const char *o = std::getenv(name);
        // A lone NUL marks a variable that was not set; no real value can contain one, so it stays
        // distinct from an empty value.
        old.push_back({name, o ? o : std::string(1, '\0')});
        if (v.empty())
            unsetenv(name);
        else
            setenv(name, v.c_str(), 1);
    }
    ~envset()
    {
        // Undone newest first, so a name set twice ends with its earliest value.
        for (auto it = old.rbegin(); it != old.rend(); ++it)
            if (it->second == std::string(1, '\0'))
                unsetenv(it->first.c_str());
            else
                setenv(it->first.c_str(), it->second.c_str(), 1);
    }
};

TEST(charset, chosen_by_quillon_charset_or_the_locale)
{
    tmpdir d;
    std::string locpath = latin1locale(d);
    const struct {
        const char *charset;
        std::string locale;
        int want;
    } cases[] = {
        {"", "C.UTF-8", cs_utf8},
        {"", "C", cs_ascii},
        {"", "POSIX", cs_ascii},
        {"", latin1name, cs_latin1},
        {"", "xx_YY.UTF-8", cs_utf8},       // not installed: judged by its name
        {"", "xx_YY.ISO-8859-1", cs_ascii}, // not installed and not UTF-8: the safe set
        {"utf8", "C", cs_utf8},
        {"cp437", "C.UTF-8", cs_cp437},
        {"latin1", "C.UTF-8", cs_latin1},
        {"ascii", "C.UTF-8", cs_ascii},
        {"CP437", "C", cs_cp437},
        {"utf-8", "C.UTF-8", -1},
        {"ibm437", "C.UTF-8", -1},
    };
    // Copied into a string, because a later setlocale call may overwrite the text it returned.
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const auto &k : cases) {
        if (k.locale == latin1name && locpath.empty()) {
            std::printf("no Latin-1 locale: localedef or the locales package is missing\n");
            continue;
        }
        // Declared inside the loop, so each case's variables are restored before the next case
        // starts.
        envset e;
        e.set("LOCPATH", locpath);
        e.set("LC_ALL", k.locale);
        e.set("QUILLON_CHARSET", k.charset);
        EXPECT_EQ(termcharset(), k.want) << k.charset << " " << k.locale;
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << "the program's locale is kept";
    }
}
