// Little-endian numbers and CountedStrings, the shapes every binary file of the BBS is
// made of. No file I/O here.
#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian numbers at p.
void put16(unsigned char *p, uint16_t v);
void put32(unsigned char *p, uint32_t v);
uint16_t get16(const unsigned char *p);
uint32_t get32(const unsigned char *p);
// A CountedString of the given width: the length byte, the text, blanks up to the width,
// width + 1 bytes in all. A longer text is cut to the width; a null text is empty.
void putcstr(unsigned char *p, const char *s, size_t width);
// The CountedString at off of the bytes p[0..n), as the scanner run reads the host's files:
// as many characters as its length byte says or the bytes hold, ending after a line feed and
// cut at a zero byte. Sets *s to its text and gives its length (0 when off is past the end).
size_t getcstr(const unsigned char *p, size_t n, size_t off, const unsigned char **s);
