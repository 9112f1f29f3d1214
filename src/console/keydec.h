// Turns the bytes a terminal sends for keys into DOS key codes: plain keys as their
// code, extended keys as 0 followed by the scan code.
#pragma once

#include "console/charset.h"

#include <string>

struct keydec {
    int state;
    char prm[16]; // parameter bytes of the escape sequence being read
    int np;
    bool bad;     // the sequence being read is of no known form
    unsigned uni; // UTF-8 character being read
    int need;     // its continuation bytes still to come
    unsigned min; // smallest code point its length may carry
    int cs;       // the terminal's character set (charset.h)
    int refused;  // characters read that code page 437 has not, dropped; the reader resets it
};

// Starts reading in the character set cs, UTF-8 unless given.
void keyinit(keydec &d, int cs = cs_utf8);
// Takes one byte from the terminal; appends the key codes it completes to out.
void keyfeed(keydec &d, unsigned char b, std::string &out);
// True while a sequence has begun and more bytes are awaited.
bool keywaiting(const keydec &d);
// The terminal has sent nothing for a while: a lone Esc is delivered as 27, the rest
// of an unfinished sequence is dropped.
void keyquiet(keydec &d, std::string &out);
