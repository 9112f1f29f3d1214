// Code page 437, the DOS screen's character set, and Unicode.
#pragma once

#include <cstddef>

// The Unicode code point shown for a screen character.
unsigned cp437uni(unsigned char c);
// The screen character for a code point, or -1 when code page 437 has none.
int unicp437(unsigned u);
// The UTF-8 bytes of a screen character's glyph, 1 to 3 of them, into out.
size_t cp437utf8(unsigned char c, char *out);

// The same text with ASCII letters in either case, every other byte as it is: as DOS
// compares names.
bool sameletters(const char *a, const char *b);
