#include "console/charset.h"
#include "console/keydec.h"
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The key codes a byte string gives, fed in one piece, then the input going quiet.
static std::string decode(const std::string &bytes, int cs = cs_utf8)
{
    keydec d;
    keyinit(d);
    d.cs = cs;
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
        {"\x1b[A", ext(sc_up)},
        {"\x1b[B", ext(sc_down)},
        {"\x1b[C", ext(sc_right)},
        {"\x1b[D", ext(sc_left)},
        {"\x1b[H", ext(sc_home)},
        {"\x1b[F", ext(sc_end)},
        {"\x1bOA", ext(sc_up)},
        {"\x1bOB", ext(sc_down)},
        {"\x1bOC", ext(sc_right)},
        {"\x1bOD", ext(sc_left)},
        {"\x1bOH", ext(sc_home)},
        {"\x1bOF", ext(sc_end)},
        // VT220, Linux console and tmux editing keys
        {"\x1b[1~", ext(sc_home)},
        {"\x1b[2~", ext(sc_ins)},
        {"\x1b[3~", ext(sc_del)},
        {"\x1b[4~", ext(sc_end)},
        {"\x1b[5~", ext(sc_pgup)},
        {"\x1b[6~", ext(sc_pgdn)},
        // rxvt Home and End, plain and with Ctrl
        {"\x1b[7~", ext(sc_home)},
        {"\x1b[8~", ext(sc_end)},
        {"\x1b[7^", ext(sc_ctrlhome)},
        {"\x1b[8^", ext(sc_ctrlend)},
        // xterm modifier parameter: 5 is Ctrl, 3 Alt, 2 Shift
        {"\x1b[1;5F", ext(sc_ctrlend)},
        {"\x1b[1;5H", ext(sc_ctrlhome)},
        {"\x1b[1;5D", ext(sc_ctrlleft)},
        {"\x1b[1;5C", ext(sc_ctrlright)},
        {"\x1b[1;3H", ext(sc_althome)},
        {"\x1b[1;2A", ext(sc_up)},
        {"\x1b[4;5~", ext(sc_ctrlend)},
        {"\x1b[1;5~", ext(sc_ctrlhome)},
        {"\x1b[5;5~", ext(sc_ctrlpgup)},
        {"\x1b[6;5~", ext(sc_ctrlpgdn)},
        {"\x1b[3;5~", ext(sc_ctrldel)},
        {"\x1b[1;6F", ext(sc_ctrlend)},
        // function keys F1-F10 in their several forms
        {"\x1bOP", ext(sc_f1)},
        {"\x1bOQ", ext(sc_f2)},
        {"\x1bOR", ext(sc_f3)},
        {"\x1bOS", ext(sc_f4)},
        {"\x1b[11~", ext(sc_f1)},
        {"\x1b[12~", ext(sc_f2)},
        {"\x1b[13~", ext(sc_f3)},
        {"\x1b[14~", ext(sc_f4)},
        {"\x1b[15~", ext(sc_f5)},
        {"\x1b[17~", ext(sc_f6)},
        {"\x1b[18~", ext(sc_f7)},
        {"\x1b[19~", ext(sc_f8)},
        {"\x1b[20~", ext(sc_f9)},
        {"\x1b[21~", ext(sc_f10)},
        {"\x1b[[A", ext(sc_f1)},
        {"\x1b[[E", ext(sc_f5)},
        {"\x1b[1;5P", ext(sc_ctrlf1)},
        {"\x1b[15;2~", ext(sc_shiftf5)},
        {"\x1bO5P", ext(sc_ctrlf1)},
        // rxvt modified arrows
        {"\x1bOd", ext(sc_ctrlleft)},
        {"\x1bOc", ext(sc_ctrlright)},
        {"\x1b[a", ext(sc_up)},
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
        {"\x1b\x1b", "\x1b\x1b"},
        {"\x1b\x1b[A", "\x1b" + ext(sc_up)},
        {"\x1b!", "\x1b!"},
        {"\x1b ", "\x1b "},
        {"\x1b\r", "\x1b\r"},
        {"\x1b\x7f", "\x1b\b"},
        // Alt+letter and Alt+Shift+letter as Esc and the key within one burst
        {"\x1bq", ext(sc_altq)},
        {"\x1bp", ext(sc_altp)},
        {"\x1b"
         "a",
         ext(sc_alta)},
        {"\x1bl", ext(sc_altl)},
        {"\x1bz", ext(sc_altz)},
        {"\x1bm", ext(sc_altm)},
        {"\x1by", ext(sc_alty)},
        {"\x1bx", ext(sc_altx)},
        {"\x1bY", ext(sc_alty)},
        {"\x1bQ", ext(sc_altq)},
        {"\x1bM", ext(sc_altm)},
        {"\x1bn1", ext(sc_altn) + "1"},
        // Alt+digit, Alt+- and Alt+=
        {"\x1b"
         "1",
         ext(sc_alt1)},
        {"\x1b"
         "9",
         ext(sc_alt9)},
        {"\x1b"
         "0",
         ext(sc_alt0)},
        {"\x1b-", ext(sc_altminus)},
        {"\x1b=", ext(sc_altequals)},
        // ESC O on its own is Alt+Shift+O; ESC [ on its own is Esc and [
        {"\x1bO", ext(sc_alto)},
        {"\x1b[", "\x1b["},
        // xterm's forms with the modifier in a parameter: 3 Alt, 4 Alt+Shift, 9 Meta
        {"\x1b[27;3;121~", ext(sc_alty)},
        {"\x1b[27;4;89~", ext(sc_alty)},
        {"\x1b[27;9;120~", ext(sc_altx)},
        {"\x1b[27;3;49~", ext(sc_alt1)},
        {"\x1b[27;3;61~", ext(sc_altequals)},
        {"\x1b[121;3u", ext(sc_alty)},
        {"\x1b[89;4u", ext(sc_alty)},
        {"\x1b[48;3u", ext(sc_alt0)},
        {"\x1b[27;3;91~", "\x1b["},
        {"\x1b[33;4u", "\x1b!"},
        // ... and the ones without Alt, or with Ctrl, or of no printable key
        {"\x1b[27;7;121~", ""},
        {"\x1b[121;5u", ""},
        {"\x1b[121;2u", ""},
        {"\x1b[121u", ""},
        {"\x1b[27;3;27~", ""},
        {"\x1b[27;3;1000~", ""},
        {"\x1b[27;3~", ""},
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
        {"\x1bO5", ""},
    };
    for (const keycase &k : cases)
        EXPECT_EQ(show(decode(k.bytes)), show(k.codes)) << "bytes: " << show(k.bytes);
}

TEST(keydec, keys_in_the_terminals_character_set)
{
    const struct {
        int cs;
        const char *bytes;
        std::string codes;
    } cases[] = {
        {cs_latin1, "caf\xe9!", "caf\x82!"},
        {cs_latin1, "\xb6\xa0\xc7", "\x14\xff\x80"},
        {cs_latin1, "\xa4", ""},       // the currency sign, which code page 437 lacks
        {cs_latin1, "\x9b\x90x", "x"}, // Latin-1's control codes are dropped
        {cs_latin1, "\xc3\xa9", ""},   // UTF-8 read as Latin-1: A with tilde and (c), not in CP437
        {cs_latin1, "\x1b[A", ext(sc_up)},
        {cs_latin1, "\x1b\xe9", "\x1b\x82"},
        {cs_cp437, "\x82\xc9\xcd\x9b\xff", "\x82\xc9\xcd\x9b\xff"},
        {cs_cp437, "\x1bOB", ext(sc_down)},
        {cs_ascii, "caf\xe9!", "caf!"},
        {cs_ascii, "\xc3\xa9z", "z"},
        {cs_ascii, "\x1b[1;5D", ext(sc_ctrlleft)},
    };
    for (const auto &k : cases)
        EXPECT_EQ(show(decode(k.bytes, k.cs)), show(k.codes))
            << "set " << k.cs << ", bytes: " << show(k.bytes);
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
    EXPECT_EQ(show(out), show(ext(sc_ctrlend) + "x"));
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

TEST(keydec, esc_then_a_key_after_the_silence)
{
    // Each burst is followed by the input going quiet: the Esc was a key of its own.
    const struct {
        std::vector<std::string> bursts;
        std::string codes;
    } cases[] = {
        {{"\x1b", "q"}, "\x1bq"},
        {{"\x1b", "Y"}, "\x1bY"},
        {{"\x1b", "1"},
         "\x1b"
         "1"},
        {{"\x1b", "\x1bx"}, "\x1b" + ext(sc_altx)},
        {{"\x1b[", "A"}, "\x1b[A"},
        {{"\x1bO", "A"}, ext(sc_alto) + "A"},
        {{"\x1bq", "\x1b"}, ext(sc_altq) + "\x1b"},
    };
    for (const auto &k : cases) {
        keydec d;
        keyinit(d);
        std::string out;
        for (const std::string &b : k.bursts) {
            for (unsigned char c : b) keyfeed(d, c, out);
            keyquiet(d, out);
        }
        EXPECT_EQ(show(out), show(k.codes))
            << "bursts: " << k.bursts.size() << " " << show(k.bursts[0]);
    }
}

TEST(keydec, scan_codes_are_the_dos_numbers)
{
    const struct {
        int code, dos;
    } cases[] = {
        {sc_home, 71},     {sc_up, 72},        {sc_left, 75},       {sc_right, 77},
        {sc_end, 79},      {sc_down, 80},      {sc_ctrlend, 117},   {sc_ctrlhome, 119},
        {sc_altq, 16},     {sc_altp, 25},      {sc_alta, 30},       {sc_altl, 38},
        {sc_altz, 44},     {sc_altm, 50},      {sc_alt1, 120},      {sc_alt9, 128},
        {sc_alt0, 129},    {sc_altminus, 130}, {sc_altequals, 131}, {sc_f1, 59},
        {sc_f10, 68},      {sc_shiftf1, 84},   {sc_ctrlf1, 94},     {sc_altf10, 113},
        {sc_f11, 133},     {sc_altf12, 140},   {sc_ctrlup, 141},    {sc_ctrldown, 145},
        {sc_althome, 151}, {sc_altdel, 163},
    };
    for (const auto &k : cases) EXPECT_EQ(k.code, k.dos);
}

// A character that code page 437 has not is dropped and counted, for the bell.
TEST(keydec, characters_code_page_437_lacks_are_counted)
{
    const struct {
        int cs;
        const char *bytes;
        std::string codes;
        int refused;
    } cases[] = {
        {cs_utf8, "a\xc3\xa9", "a\x82", 0},
        {cs_utf8, "\xe2\x82\xac", "", 1}, // the euro sign
        {cs_utf8,
         "\xe2\x80\x9c"
         "x\xe2\x80\x9d\xe2\x80\x94",
         "x", 3}, // quotes and a dash
        {cs_latin1, "\xa4\xe9", "\x82", 1},
        {cs_ascii, "caf\xe9", "caf", 1},
        {cs_cp437, "\x82\xff", "\x82\xff", 0},
        {cs_utf8, "\x1b[A", ext(sc_up), 0},
    };
    for (const auto &k : cases) {
        keydec d;
        keyinit(d, k.cs);
        std::string out;
        for (const char *p = k.bytes; *p; p++) keyfeed(d, static_cast<unsigned char>(*p), out);
        keyquiet(d, out);
        EXPECT_EQ(show(out), show(k.codes)) << show(k.bytes);
        EXPECT_EQ(d.refused, k.refused) << show(k.bytes);
    }
}
