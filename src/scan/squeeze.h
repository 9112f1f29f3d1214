// The text reading of a stretch of the BBS log's raw bytes: every carriage return dropped,
// and the text ending at a byte 26. Used where a carriage return stands alone, which moves
// the places where pieces begin.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the marks of where the text of raw[0..n) stands: one every 64 raw bytes.
constexpr size_t squeezemarkcap(size_t n)
{
    return n / 64 + 2;
}

// The text of raw[0..n) into out (room for n + 32 bytes); gives its length. rawn is set to
// the raw bytes it came from (n, or up to a byte 26), tat[j] to the length of the text of
// raw[0..64j) for every 64j up to rawn, and lone to whether a carriage return that is not
// part of a line end was dropped (or may have been: one at the end of the stretch). Wide:
// at the width chosen at run time (the processor has it: Spotter's wide).
size_t squeeze(const unsigned char *raw, size_t n, unsigned char *out, uint32_t *tat, size_t &rawn,
               bool &lone, bool wide);

// The length of the text of raw[0..r), r at most rawn.
size_t textbelow(const unsigned char *raw, const uint32_t *tat, size_t r);

// Where text position t begins in the raw bytes: just after the raw byte of text byte t - 1
// (0 for t = 0), as a reading that stops after that byte stands.
size_t rawafter(const unsigned char *raw, const uint32_t *tat, size_t rawn, size_t t);
