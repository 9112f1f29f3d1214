// Finding the few places of a raw stretch of the BBS log where the section rules can act:
// the one pass over every byte marks the search string's word, a carriage return that is
// not part of a line end and a byte 26; the rules' texts (rules.h), which only change the
// section state, are looked for in the short stretches that a match or the end of a
// stretch needs the state of (keyback, keyafter).
#pragma once

#include "scan/rules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

enum { spotwordcap = 80 };

// What the pass looks for besides lone carriage returns and byte 26: the word of the search
// string the scan anchors on (a match needs it inside one word of the line) and the two of
// its bytes tested first.
struct Spotter {
    unsigned char word[spotwordcap];
    size_t wlen;
    size_t o1, o2; // offsets of the two tested bytes in the word, o1 <= o2
    size_t look;   // bytes after a position that must be in the stretch to decide it
    bool wide;     // the processor has the vector body chosen at run time (AVX2 on x86-64,
                   // NEON on 32-bit ARM): the marks at its width
};

// What the rules can do at a place, as bits: a place can be more than one of them.
enum {
    spot_end = 1,   // a byte 26: the readable text ends here
    spot_cr = 2,    // a carriage return that is not part of a line end
    spot_word = 16, // the spotter's word: a match, if its piece holds the search string
};

// The kinds of the rules' texts (keyback, keyafter).
enum {
    spot_sep = 4,  // the separator: a separator line, if it lies in one piece
    spot_user = 8, // a naming word's key: a naming line, if the word is word 3 of its piece
};

// A text of the rules that the key search looks for: a candidate where its first and last
// bytes are, found where it lies whole.
struct spotkey {
    std::string_view text;
    unsigned kind;
};

// Whether naming word i holds another one, whose key then finds it as well: "NewUser:"
// holds "User:".
constexpr bool holdsanother(size_t i)
{
    for (size_t j = 0; j < std::size(namingwords); j++) {
        bool shorter = namingwords[j].size() < namingwords[i].size() || j < i;
        if (j != i && shorter && namingwords[i].find(namingwords[j]) != std::string_view::npos)
            return true;
    }
    return false;
}

constexpr size_t countkeys()
{
    size_t n = 1;
    for (size_t i = 0; i < std::size(namingwords); i++) n += !holdsanother(i);
    return n;
}

// The separator, then each naming word that holds no other.
constexpr std::array<spotkey, countkeys()> makekeys()
{
    std::array<spotkey, countkeys()> k = {};
    size_t n = 0;
    k[n++] = {sepline, spot_sep};
    for (size_t i = 0; i < std::size(namingwords); i++)
        if (!holdsanother(i)) k[n++] = {namingwords[i], spot_user};
    return k;
}
inline constexpr std::array<spotkey, countkeys()> spotkeys = makekeys();

// The bytes after a key's first that the key search reads: the longest key's.
constexpr size_t keyreach()
{
    size_t r = 1;
    for (const spotkey &k : spotkeys) r = k.text.size() - 1 > r ? k.text.size() - 1 : r;
    return r;
}

// Candidates for places in a block of 32 positions: bit j for position at + j.
struct SpotMark {
    uint32_t at, bits;
};

// Room for the marks of a stretch of n bytes.
constexpr size_t spotmarkcap(size_t n)
{
    return n / 16 + 8;
}

// Builds the spotter for the search string. False when it has no word, so that every line
// of a caller's section is a match.
bool makespotter(Spotter &sp, const char *ttscan);

// Marks in one pass over p[0..n) the blocks that hold candidates for places, in order; only
// blocks with a candidate are written to out (room for spotmarkcap(n)). Gives their count;
// lim is set to the first position not decided: n when the stretch ends the file (final),
// else n - look. Candidates at lim or after it are to be ignored.
size_t spotmarks(const Spotter &sp, const unsigned char *p, size_t n, bool final, SpotMark *out,
                 size_t &lim);

// What the rules can do at position s of p[0..n): the bits of the places a candidate is,
// 0 when it is none; the word counts only where it lies whole before n. Inline: it runs for
// every candidate.
inline unsigned spotat(const Spotter &sp, const unsigned char *p, size_t s, size_t n)
{
    unsigned char c = p[s];
    if (c == 26) return spot_end;
    if (c == '\r') return s + 1 < n && p[s + 1] == '\n' ? 0 : spot_cr;
    if (c == sp.word[0] && n - s >= sp.wlen) {
        size_t i = 1; // byte by byte: the word is short and differs early
        while (i < sp.wlen && p[s + i] == sp.word[i]) i++;
        if (i == sp.wlen) return spot_word;
    }
    return 0;
}

// Whether a text of the rules of the kinds (spot_sep, spot_user or both) lies whole in
// p[s..to).
inline bool keyat(const unsigned char *p, size_t s, size_t to, unsigned kinds)
{
    for (const spotkey &key : spotkeys) {
        size_t len = key.text.size();
        if ((key.kind & kinds) && p[s] == (unsigned char)key.text[0] && to - s >= len &&
            std::memcmp(p + s, key.text.data(), len) == 0)
            return true;
    }
    return false;
}

// The first position in p[from..to) where a text of the rules of the kinds lies whole
// before to; to when there is none.
size_t keyafter(const unsigned char *p, size_t from, size_t to, unsigned kinds);
// The last such position; SIZE_MAX when there is none.
size_t keyback(const unsigned char *p, size_t from, size_t to, unsigned kinds);
