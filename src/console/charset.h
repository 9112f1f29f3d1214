// The character set of the terminal, and the screen's CP437 characters in it.
#pragma once

#include <cstddef>

enum {
    cs_utf8,   // each character as the UTF-8 of its glyph
    cs_cp437,  // the screen's bytes as they are, for a terminal set to code page 437
    cs_latin1, // ISO-8859-1: the characters it has, ASCII stand-ins for the others
    cs_ascii,  // ASCII only: stand-ins for every character above 127
};

// The set QUILLON_CHARSET names (utf8, cp437, latin1 or ascii), else the locale's: UTF-8,
// ISO-8859-1, or ASCII for any other. -1 when QUILLON_CHARSET names no set.
int termcharset();
// The bytes a terminal of the set is sent for a screen character, 1 to 3 of them, into out.
// Only UTF-8 gets bytes 128 to 159, and only UTF-8 and CP437 get any byte from 128 up; control
// codes go out as stand-ins to every set but UTF-8, which has glyphs for them.
size_t charbytes(unsigned char c, int cs, char *out);
// The screen character that a byte from 128 up stands for in an 8-bit set, or -1 for none.
int charkey(unsigned char b, int cs);
