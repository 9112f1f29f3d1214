// The DOS character set: what each byte looks like, as a Unicode character.
#pragma once

#include <cstdint>
#include <string>

// The glyph of every byte on a DOS screen; the control bytes 1-31 and 127 have glyphs too.
extern const uint16_t cp437[256];

// Appends the byte's glyph to out in UTF-8.
void cp437utf8(unsigned char c, std::string &out);
