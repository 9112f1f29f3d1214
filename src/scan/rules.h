// The texts of the section rules, written once: the rules on a piece (piece.cpp) take them
// from here, and so does the search for the places where they can act (spot.h), which
// looks for the keys it works out from them.
#pragma once

#include <cstddef>
#include <string_view>

// Anywhere in a piece: a separator line, which ends the section before it. Its word 2 is
// the section's date. A run of one byte, which the rules find as a run.
constexpr std::string_view sepline = "----------";

// Word 3 of a piece: a naming line, which names the section's caller by its words 4 to 7.
constexpr std::string_view namingwords[] = {"User:", "NewUser:"};

// Word 6 or 7 of a naming line: the caller's name ended before it.
constexpr std::string_view nameend = "at";

// What the rules and their search take for granted of these texts.
constexpr bool isword(std::string_view s)
{
    for (char c : s)
        if (c == ' ' || (c >= 9 && c <= 13) || c == 26) return false;
    return !s.empty();
}
constexpr bool isrun(std::string_view s)
{
    for (char c : s)
        if (c != s[0]) return false;
    return isword(s.substr(0, 1)) && s.size() <= 64;
}
constexpr bool namesarewords()
{
    for (std::string_view w : namingwords)
        if (!isword(w)) return false;
    return isword(nameend);
}
static_assert(isrun(sepline), "the separator is a run of one byte, not whitespace");
static_assert(namesarewords(), "the naming words are words");
