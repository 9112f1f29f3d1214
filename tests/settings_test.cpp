#include "bbs/msgtext.h"
#include "bbs/settings.h"
#include "bbsfiles.h"

#include <cstring>

// One settings file and what must come of it. The items and words are compared even when the file
// is refused, because what was read is kept: the truncated file still gives "C:\BB" as its second
// item.
struct cfgcase {
    const char *name;
    std::string file;
    // In file order, the order in which the test collects them from RunSettings.
    std::vector<std::string> items; // the seven items
    // The search words with one blank between them, whatever blanks or tabs the file had there.
    std::string ttscan;
    // Number of words in ttscan, at most ten: of the twelve words a to l, a to j are kept and the
    // count is 10.
    int twords;
    bool usable = true; // false: readcfg refuses the values it read
};

TEST(readcfg, reads_the_settings_file)
{
    // The mode is "&", which needs a search string, so lines7 with nothing usable after it is
    // refused.
    std::vector<std::string> std7 = {"C:\\BBS\\EZY.LOG", "C:\\BBS\\", "42", "Y", "&", "N", "Y"};
    std::string lines7 = "C:\\BBS\\EZY.LOG\nC:\\BBS\\\n42\nY\n&\nN\nY\n";
    std::vector<cfgcase> cases = {
        {"plain", lines7 + "Downloaded: GAMES.ZIP\n", std7, "Downloaded: GAMES.ZIP", 2},
        {"crlf",
         "C:\\BBS\\EZY.LOG\r\nC:\\BBS\\\r\n42\r\nY\r\n&\r\nN\r\nY\r\nDownloaded: GAMES.ZIP\r\n",
         std7, "Downloaded: GAMES.ZIP", 2},
        {"blanks around and between", lines7 + "   two \t  words   \n", std7, "two words", 2},
        {"twelve words", lines7 + "a b c d e f g h i j k l\n", std7, "a b c d e f g h i j", 10},
        {"empty search line", lines7 + "\n", std7, "", 0, false},
        {"ends after line 7", lines7, std7, "", 0, false},
        {"search line without line feed", lines7 + "last words", std7, "last words", 2},
        {"empty line 4 shifts the items",
         "C:\\BBS\\EZY.LOG\nC:\\BBS\\\n42\n\n&\nN\nY\nfirst second\n",
         {"C:\\BBS\\EZY.LOG", "C:\\BBS\\", "42", "&", "N", "Y", "first"},
         "second",
         1},
        {"blanks before the items", "  C:\\BBS\\EZY.LOG  \n\n\tC:\\BBS\\\n 42\nY\n&\nN\nY\nx\n",
         std7, "x", 1},
        {"empty file", "", {"", "", "", "", "", "", ""}, "", 0, false},
        {"truncated",
         "C:\\BBS\\EZY.LOG\nC:\\BB",
         {"C:\\BBS\\EZY.LOG", "C:\\BB", "", "", "", "", ""},
         "",
         0,
         false},
        {"byte 26 ends the text", lines7 + "one\x1atwo\n", std7, "one", 1},
    };
    tmpdir d;
    for (const cfgcase &c : cases) {
        putfile(d / "q.cfg", c.file);
        RunSettings rs;
        // A refusal prints its reason on stdout. It is dropped here; the wording is checked in
        // refuses_items_that_cannot_be_used_as_written.
        testing::internal::CaptureStdout();
        EXPECT_EQ(readcfg((d / "q.cfg").c_str(), rs), c.usable) << c.name;
        testing::internal::GetCapturedStdout();
        std::vector<std::string> got = {rs.log,  rs.bconfig, rs.tmsgarea, rs.logf,
                                        rs.mode, rs.priv,    rs.alias};
        EXPECT_EQ(got, c.items) << c.name;
        EXPECT_EQ(rs.ttscan, c.ttscan) << c.name;
        EXPECT_EQ(rs.twords, c.twords) << c.name;
    }
}

// Whatever the bytes are, the search string must stay terminated inside its array and the word
// count within ten. Whether readcfg accepts the junk is left open, so its result is not looked at.
TEST(readcfg, garbage_gives_words_without_overrun)
{
    std::string junk;
    // 7919 is odd, so 256 steps in a row give each byte value once, zero and the control
    // characters among them.
    for (int i = 0; i < 20000; i++) junk += (char)((i * 7919) % 256);
    junk += std::string(3000, 'w'); // one word longer than any buffer
    tmpdir d;
    putfile(d / "q.cfg", junk);
    RunSettings rs;
    readcfg((d / "q.cfg").c_str(), rs);
    EXPECT_LE(std::strlen(rs.ttscan), sizeof rs.ttscan - 1);
    EXPECT_LE(rs.twords, 10);
}

// The area's value is judged before its length: "99999" is reported as out of range, while
// "00042", which is 42, is reported as longer than 4 characters and "0042" passes. An empty or
// blank search string is refused for the modes "@", "%" and "&x", but accepted for "!" and "N".
TEST(readcfg, refuses_items_that_cannot_be_used_as_written)
{
    // The two sides of the path limit: 80 characters are accepted, 81 refused.
    std::string p81(81, 'p'), p80(80, 'p');
    struct {
        std::vector<std::string> items;
        bool ok;
        // Only the reason; the path before it and the "\n\r" after it are added in the comparison.
        std::string said;
    } cases[] = {
        {{p80, p80, "1024", "Y", "!", "N", "N", "x"}, true, ""},
        {{p81, "C:\\", "42", "Y", "!", "N", "N", "x"},
         false,
         "the BBS log path is longer than 80 characters"},
        {{"L", p81, "42", "Y", "!", "N", "N", "x"},
         false,
         "the BBS config directory is longer than 80 characters"},
        {{"L", "C:\\", "99999", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"99999\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "00042", "Y", "!", "N", "N", "x"},
         false,
         "the message area number is longer than 4 characters"},
        {{"L", "C:\\", "42abc", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"42abc\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "42", "YES", "!!", "No", "Yes", "x"}, true, ""},
        {{"L", "C:\\", "0042", "Y", "@", "N", "N", "x"}, true, ""},
        {{"L", "C:\\", "1", "Y", "@", "N", "N", "x"}, true, ""},
        {{"L", "C:\\", "7", "Y", "@", "N", "N", "x"}, true, ""},
        {{"L", "C:\\", "0", "Y", "@", "N", "N", "x"},
         false,
         "the message area \"0\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "0000", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"0000\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "abc", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"abc\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "-1", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"-1\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "+42", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"+42\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "42ab", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"42ab\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "1025", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"1025\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "9999", "Y", "!", "N", "N", "x"},
         false,
         "the message area \"9999\" is not a number from 1 to 1024"},
        {{"L", "C:\\", "42", "Y", "@", "N", "N", ""},
         false,
         "the search string (line 8) is empty, so every line of every caller would match"},
        {{"L", "C:\\", "42", "Y", "%", "N", "N", "  "},
         false,
         "the search string (line 8) is empty, so every line of every caller would match"},
        {{"L", "C:\\", "42", "Y", "&x", "N", "N", ""},
         false,
         "the search string (line 8) is empty, so every line of every caller would match"},
        {{"L", "C:\\", "42", "Y", "!", "N", "N", ""}, true, ""},
        {{"L", "C:\\", "42", "Y", "N", "N", "N", ""}, true, ""},
    };
    tmpdir d;
    for (auto &c : cases) {
        putfile(d / "q.cfg", cfgfile(c.items));
        RunSettings rs;
        testing::internal::CaptureStdout();
        EXPECT_EQ(readcfg((d / "q.cfg").c_str(), rs), c.ok) << c.items[0];
        std::string out = testing::internal::GetCapturedStdout();
        // An accepted file must print nothing at all, so a stray warning fails the case too.
        if (c.ok)
            EXPECT_EQ(out, "") << c.items[2];
        else
            EXPECT_EQ(out, "Error in " + (d / "q.cfg") + ": " + c.said + "\n\r") << c.items[2];
    }
}

// Cutting a flag to one character would turn "YES" into "Y" and so switch it on. The item is
// therefore stored in full, and the mode as well, although only its first character counts.
TEST(readcfg, a_long_flag_is_kept_whole)
{
    tmpdir d;
    putfile(d / "q.cfg", cfgfile({"L", "C:\\", "42", "YES", "@@", "N", "N", "x"}));
    RunSettings rs;
    ASSERT_TRUE(readcfg((d / "q.cfg").c_str(), rs));
    EXPECT_STREQ(rs.logf, "YES") << "so it is not \"Y\"";
    EXPECT_STREQ(rs.mode, "@@");
}

// Settings read again compare by their items' text: bytes after a word's end do not count;
// any item or search word that differs does.
TEST(samesettings, compares_the_items_as_text)
{
    tmpdir d;
    putfile(d / "q.cfg", cfgfile({"L", "C:\\", "42", "Y", "@", "N", "N", "Paged Sysop"}));
    RunSettings a, b;
    ASSERT_TRUE(readcfg((d / "q.cfg").c_str(), a));
    ASSERT_TRUE(readcfg((d / "q.cfg").c_str(), b));
    b.log[2] = 'x';
    b.tscan[1][6] = 'x';
    EXPECT_TRUE(samesettings(a, b)) << "what follows the words' ends";
    struct {
        const char *name;
        void (*change)(RunSettings &rs);
    } cases[] = {
        {"the log", [](RunSettings &rs) { rs.log[0] = 'M'; }},
        {"the flag of item 7", [](RunSettings &rs) { rs.alias[0] = 'Y'; }},
        {"a search word", [](RunSettings &rs) { rs.tscan[1][0] = 'p'; }},
        {"a search word less", [](RunSettings &rs) { rs.twords = 1; }},
    };
    for (auto &c : cases) {
        RunSettings o = a;
        c.change(o);
        EXPECT_FALSE(samesettings(a, o)) << c.name;
    }
}

// The flags are on only when exactly "Y"; the mode counts by its first character.
TEST(readcfg, decodes_the_flags_and_the_mode)
{
    struct {
        std::vector<std::string> items;
        // From the fourth item. "YES" and "y" both leave it off, as the comparison is exact in
        // length and case.
        bool report;
        // The first character of the fifth item: "&x" gives '&'.
        char postmode;
        bool privmsg, aliases;
    } cases[] = {
        {{"L", "C:\\", "42", "Y", "@", "Y", "Y", "x"}, true, '@', true, true},
        {{"L", "C:\\", "42", "N", "%", "N", "N", "x"}, false, '%', false, false},
        {{"L", "C:\\", "42", "YES", "&x", "y", "Yes", "x"}, false, '&', false, false},
        {{"L", "C:\\", "42", "y", "!", "YY", "n", "x"}, false, '!', false, false},
    };
    tmpdir d;
    for (auto &c : cases) {
        putfile(d / "q.cfg", cfgfile(c.items));
        RunSettings rs;
        ASSERT_TRUE(readcfg((d / "q.cfg").c_str(), rs)) << c.items[3];
        EXPECT_EQ(rs.report, c.report) << c.items[3];
        EXPECT_EQ(rs.postmode, c.postmode) << c.items[4];
        EXPECT_EQ(rs.privmsg, c.privmsg) << c.items[5];
        EXPECT_EQ(rs.aliases, c.aliases) << c.items[6];
    }
}

// The text ends at the first zero byte or at the end of the file, then come a "\r" and the
// tagline. Even an empty file gives these two. When the room runs out the text is cut, never the
// tagline: the tagline has 44 characters, so 2023 - 1 - 44 leaves 1978 for the text.
TEST(loadtext, text_and_tagline)
{
    std::string tag = "*** Generated by Quillon V1.03 by Ferrandel\r";
    struct {
        const char *name;
        std::string file;
        std::string text;
    } cases[] = {
        {"empty", "", "\r" + tag},
        {"editor layout", "Hi" + std::string(11, '\r') + std::string(1, '\0'),
         "Hi" + std::string(11, '\r') + "\r" + tag},
        {"zero in the middle", std::string("ab\0cd", 5), "ab\r" + tag},
        {"no zero", "abc", "abc\r" + tag},
        {"too long is cut", std::string(5000, 'x'),
         std::string(2023 - 1 - tag.size(), 'x') + "\r" + tag},
    };
    tmpdir d;
    for (auto &c : cases) {
        putfile(d / "q.lgc", c.file);
        char outtext[textcap];
        testing::internal::CaptureStderr();
        ASSERT_TRUE(loadtext((d / "q.lgc").c_str(), outtext)) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(outtext), c.text) << c.name;
        // Only the cut must be warned about. The 2000 merely parts the 5000-byte case from the
        // short ones; text dropped after a zero byte gives no warning.
        EXPECT_EQ(err.empty(), c.file.size() < 2000) << c.name << ": " << err;
    }
}

// A line feed becomes "\r", and a "\r" right before it is merged with it, so "\r\n" gives one row
// end and not two. Only that one is merged: "a\r\r\nb" keeps two. A "\r" without a line feed stays
// as it is.
TEST(loadtext, line_feeds_become_the_bbs_row_end)
{
    std::string tag = "*** Generated by Quillon V1.03 by Ferrandel\r";
    struct {
        std::string file;
        std::string text; // before the "\r" and the tagline
        // True when a line feed was converted; text that already uses "\r" passes silently.
        bool warned;
    } cases[] = {
        {"Hi\r\nthere\r\n", "Hi\rthere\r", true},
        {"Hi\nthere\n", "Hi\rthere\r", true},
        {"\n\n", "\r\r", true},
        {"a\r\r\nb", "a\r\rb", true},
        {std::string("a\n\0b\n", 5), "a\r", true},
        {"Hi\r\rthere\r", "Hi\r\rthere\r", false},
        {"", "", false},
    };
    tmpdir d;
    for (auto &c : cases) {
        putfile(d / "q.lgc", c.file);
        char outtext[textcap];
        testing::internal::CaptureStderr();
        ASSERT_TRUE(loadtext((d / "q.lgc").c_str(), outtext));
        std::string err = testing::internal::GetCapturedStderr();
        // Compared as bytes, with the file dumped in hex on failure, since the cases differ mainly
        // in control characters.
        EXPECT_BYTES(c.text + "\r" + tag, std::string(outtext)) << hexdump(c.file);
        EXPECT_EQ(err.empty(), !c.warned) << hexdump(c.file) << err;
    }
}
