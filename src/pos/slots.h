// The two slots of BASE.pos: each a fixed-size copy of the position's text, written in
// place, ending in a sequence number and a CRC-32, so that the newer whole one wins and a
// write torn by a crash leaves the other.
#pragma once

#include <cstdint>
#include <string>

enum {
    slotsize = 4096,            // bytes of one slot: far more than the longest text
    posfilesize = 2 * slotsize, // the file: slot 0, then slot 1
};

// The slot that holds text (lines, each ended by a line feed) with the sequence number seq:
// the text, blanks and a line feed up to the last lines "sequence N" and "crc X", X the
// CRC-32 of all before it. Empty when the text does not fit.
std::string makeslot(const std::string &text, uint64_t seq);
// A slot never written: blanks, and a line feed.
std::string blankslot();

// Reads the slot of slotsize bytes at p back: its text and sequence number. False when it
// is not whole (torn, never written, damaged); why then says what is wrong.
bool readslot(const char *p, std::string &text, uint64_t &seq, std::string &why);
