#include "console/keydec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The key codes a byte string gives, fed in one piece, then the input going quiet.
static std::string decode(const std::string &bytes)
{
    keydec d;
    keyinit(d);
    std::string out;
    for (unsigned char b : bytes) keyfeed(d, b, out);
    keyquiet(d, out);
    return out;
}

static std::string ext(int scan)
{
    return std::string(1, '\0') + static_cast<char>(scan);
}

static std::string show(const std::string &codes)
{
    std::string s;
    for (unsigned char c : codes) s += std::to_string(c) + " ";
    return s;
}

struct keycase {
    const char *bytes;
    std::string codes;
};

TEST(keydec, sequences_give_dos_codes)
{
    const std::vector<keycase> cases = {
        // xterm normal and application cursor keys
        {"\x1b[A", ext(72)},
        {"\x1b[B", ext(80)},
        {"\x1b[C", ext(77)},
        {"\x1b[D", ext(75)},
        {"\x1b[H", ext(71)},
        {"\x1b[F", ext(79)},
        {"\x1bOA", ext(72)},
        {"\x1bOB", ext(80)},
        {"\x1bOC", ext(77)},
        {"\x1bOD", ext(75)},
        {"\x1bOH", ext(71)},
        {"\x1bOF", ext(79)},
        // VT220, Linux console and tmux editing keys
        {"\x1b[1~", ext(71)},
        {"\x1b[2~", ext(82)},
        {"\x1b[3~", ext(83)},
        {"\x1b[4~", ext(79)},
        {"\x1b[5~", ext(73)},
        {"\x1b[6~", ext(81)},
        // rxvt Home and End, plain and with Ctrl
        {"\x1b[7~", ext(71)},
        {"\x1b[8~", ext(79)},
        {"\x1b[7^", ext(119)},
        {"\x1b[8^", ext(117)},
        // xterm modifier parameter: 5 is Ctrl, 3 Alt, 2 Shift
        {"\x1b[1;5F", ext(117)},
        {"\x1b[1;5H", ext(119)},
        {"\x1b[1;5D", ext(115)},
        {"\x1b[1;5C", ext(116)},
        {"\x1b[1;3H", ext(151)},
        {"\x1b[1;2A", ext(72)},
        {"\x1b[4;5~", ext(117)},
        {"\x1b[1;5~", ext(119)},
        {"\x1b[5;5~", ext(132)},
        {"\x1b[6;5~", ext(118)},
        {"\x1b[3;5~", ext(147)},
        {"\x1b[1;6F", ext(117)},
        // function keys F1-F10 in their several forms
        {"\x1bOP", ext(59)},
        {"\x1bOQ", ext(60)},
        {"\x1bOR", ext(61)},
        {"\x1bOS", ext(62)},
        {"\x1b[11~", ext(59)},
        {"\x1b[12~", ext(60)},
        {"\x1b[13~", ext(61)},
        {"\x1b[14~", ext(62)},
        {"\x1b[15~", ext(63)},
        {"\x1b[17~", ext(64)},
        {"\x1b[18~", ext(65)},
        {"\x1b[19~", ext(66)},
        {"\x1b[20~", ext(67)},
        {"\x1b[21~", ext(68)},
        {"\x1b[[A", ext(59)},
        {"\x1b[[E", ext(63)},
        {"\x1b[1;5P", ext(94)},
        {"\x1b[15;2~", ext(88)},
        {"\x1bO5P", ext(94)},
        // rxvt modified arrows
        {"\x1bOd", ext(115)},
        {"\x1bOc", ext(116)},
        {"\x1b[a", ext(72)},
        // plain keys
        {"\r", "\r"},
        {"\x7f", "\b"},
        {"\b", "\b"},
        {"a", "a"},
        {"\t", "\t"},
        {"\x1a", "\x1a"},
        {"\x1bOM", "\r"},
        // a lone Esc, and Esc followed at once by a key
        {"\x1b", "\x1b"},
        {"\x1b"
         "q",
         "\x1bq"},
        {"\x1b\x1b", "\x1b\x1b"},
        {"\x1b\x1b[A", "\x1b" + ext(72)},
        // UTF-8 text as code page 437
        {"\xc3\xa9", "\x82"},
        {"\xe2\x96\x91", "\xb0"},
        {"\xc2\xa0", "\xff"},
        {"\xe2\x98\xba", "\x01"},
        {"caf\xc3\xa9!", "caf\x82!"},
        // unknown sequences and characters are swallowed whole
        {"\x1b[99~", ""},
        {"\x1b[1;5X", ""},
        {"\x1b[?1;2c", ""},
        {"\x1b[27;5;13~x", "x"},
        {"\x1b[I", ""},
        {"\x1b[1 q", ""},
        {"\xe2\x82\xac", ""},
        {"\xf0\x9f\x98\x80z", "z"},
        {"\xff", ""},
        {"\xc3"
         "a",
         "a"},
        {"\xc0\x80", ""},
        {"\x1b[1111111111111111111111;5A", ""},
        // an unfinished sequence cut off by the input going quiet
        {"\x1b[1;5", ""},
        {"\x1b[", "\x1b["},
    };
    for (const keycase &k : cases)
        EXPECT_EQ(show(decode(k.bytes)), show(k.codes)) << "bytes: " << show(k.bytes);
}

TEST(keydec, sequence_split_across_reads)
{
    // The terminal's bytes may arrive in several reads; only silence ends a sequence.
    keydec d;
    keyinit(d);
    std::string out;
    for (unsigned char b : std::string("\x1b[1;")) keyfeed(d, b, out);
    EXPECT_TRUE(keywaiting(d));
    EXPECT_EQ(out, "");
    for (unsigned char b : std::string("5Fx")) keyfeed(d, b, out);
    EXPECT_FALSE(keywaiting(d));
    EXPECT_EQ(show(out), show(ext(117) + "x"));
}

TEST(keydec, lone_esc_waits_for_silence)
{
    keydec d;
    keyinit(d);
    std::string out;
    keyfeed(d, 0x1b, out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(keywaiting(d));
    keyquiet(d, out);
    EXPECT_EQ(out, "\x1b");
    // after the silence a '[' is just a key
    keyfeed(d, '[', out);
    EXPECT_EQ(out, "\x1b[");
}
