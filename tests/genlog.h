// Generated BBS logs with every kind of line the scan knows: separators, naming lines,
// the search strings among other words, lines around the piece length, very long lines,
// every line end, now and then a byte 26 or a last line without its line feed. The
// separators and naming lines are made from the rules' own texts and near misses of them,
// so that a changed rule is tried at once against the plain rendering the tests keep.
#pragma once

#include "bbsfiles.h"
#include "scan/rules.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

inline const std::string sep(sepline);

inline const std::vector<std::string> searches = {
    "GAMES.ZIP",  "Downloaded: GAMES.ZIP",
    "at",         "Smith",
    "D E",        "\xe9t\xe9 \xff",
    sep,          std::string(namingwords[0]) + " John",
    "ZIP (112k)", "x"};

// Each naming word of the rules twice, then with its first letter in the other case and
// without its last byte, which name nobody.
inline const std::vector<std::string> namings = [] {
    std::vector<std::string> out;
    for (std::string_view w : namingwords) {
        std::string s(w), other = s, cut = s.substr(0, s.size() - 1);
        other[0] = (char)(std::isupper((unsigned char)s[0]) ? std::tolower((unsigned char)s[0])
                                                            : std::toupper((unsigned char)s[0]));
        out.insert(out.end(), {s, s, other, cut});
    }
    return out;
}();

// The separator, a longer run, one inside a word, one byte short, and cut by a lone
// carriage return.
inline const std::vector<std::string> seps = {sep, sep + sep[0], "ab" + sep + "cd", sep.substr(1),
                                              sep.substr(0, sep.size() / 2) + "\r" +
                                                  sep.substr(sep.size() / 2)};

inline const char *const namewords[] = {"John", "Smith",    "at",   "2400",     "Anna", "Maria",
                                        "Berg", "A",        "B",    "C",        "D",    "E",
                                        "Jo",   "Smithson", "JOHN", "\xe9t\xe9"};

inline std::string blanks(rng &r)
{
    static const char *const runs[] = {" ", " ", " ", "  ", "\t", " \t ", "\v", "\f"};
    return runs[r.below(8)];
}

inline std::string noise(rng &r, size_t words)
{
    static const char *const pool[] = {"Paged",     "Sysop",      "(no",       "answer)",   "Read",
                                       "mail:",     "2",          "new",       "GAMES",     "ZIP",
                                       "games.zip", "Downloaded", "User",      "user:",     "-",
                                       "--",        "-----",      "14-Dec-26", "\xe9t\xe9", "\xff"};
    std::string s;
    for (size_t i = 0; i < words; i++) {
        if (i) s += blanks(r);
        if (r.one_in(25))
            s += std::string(1, '\0') + "nul";
        else if (r.one_in(25))
            s += (char)(0x80 + r.below(128));
        else
            s += pool[r.below(20)];
    }
    return s;
}

inline std::string stamp(rng &r)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02zu:%02zu:%02zu", r.below(24), r.below(60), r.below(60));
    return b;
}

// Text of exactly n characters made of words.
inline std::string filled(rng &r, std::string s, size_t n)
{
    while (s.size() < n) s += r.one_in(6) ? " " : std::string(1, (char)('a' + r.below(26)));
    return s.substr(0, n);
}

// A text with pieces of interest at random places: the search strings, hyphen runs,
// naming words, lone carriage returns.
inline std::string longline(rng &r, size_t n)
{
    std::string s = filled(r, "", n);
    for (size_t k = r.below(12); k > 0; k--) {
        static const std::vector<std::string> bits = [] {
            std::vector<std::string> b = {"+ 1 " + std::string(namingwords[0]) + " John Smith",
                                          "\r"};
            b.insert(b.end(), seps.begin(), seps.end());
            for (std::string_view w : namingwords) b.emplace_back(w);
            return b;
        }();
        std::string b =
            r.one_in(2) ? searches[r.below(searches.size())] : bits[r.below(bits.size())];
        size_t at = r.below(n);
        // Around a piece boundary now and then.
        if (r.one_in(3)) at = (at / 79) * 79 + 79 - r.below(b.size() + 1);
        if (at < s.size()) s.insert(at, b);
    }
    return s;
}

inline std::string oneline(rng &r)
{
    const std::string &tt = searches[r.below(searches.size())];
    switch (r.below(20)) {
    case 0:
    case 1: {
        std::string s = r.one_in(5) ? sep : seps[r.below(seps.size())];
        if (!r.one_in(5)) s += blanks(r) + (r.one_in(4) ? stamp(r) : "14-Dec-26");
        if (r.one_in(3)) s += blanks(r) + noise(r, r.below(12));
        if (r.one_in(8)) s = filled(r, "x ", 60 + r.below(30)) + s; // across the boundary
        return s;
    }
    case 2:
    case 3: {
        std::string s =
            (r.one_in(10) ? "" : "+ " + stamp(r) + blanks(r)) + namings[r.below(namings.size())];
        for (size_t k = r.below(8); k > 0; k--) s += blanks(r) + namewords[r.below(16)];
        if (r.one_in(6)) s += " " + tt;
        return s;
    }
    case 4:
    case 5:
    case 6: {
        // The search string, its words apart by any whitespace, among other words.
        std::string s = "> " + stamp(r) + " " + noise(r, r.below(4));
        std::string w;
        for (char c : tt) w += c == ' ' ? blanks(r) : std::string(1, c);
        if (r.one_in(8)) w.insert(r.below(w.size() + 1), "\r"); // split by a lone CR
        s += blanks(r) + w;
        if (r.one_in(2)) s += blanks(r) + noise(r, r.below(8));
        return s;
    }
    case 7: return filled(r, "> " + stamp(r) + " ", 77 + r.below(6)); // 77 to 82 characters
    case 8: return longline(r, 1000);
    case 9: return "";
    default: return "> " + stamp(r) + " " + noise(r, r.below(14));
    }
}

inline std::string lineend(rng &r)
{
    static const char *const ends[] = {"\r\n", "\r\n", "\r\n",   "\r\n",
                                       "\n",   "\n",   "\r\r\n", "\n\r"};
    return ends[r.below(8)];
}

// A log of about `lines` lines; big lines cross the scan's buffers now and then.
inline std::string genlog(uint64_t seed, size_t lines)
{
    rng r{seed};
    std::string log;
    for (size_t i = 0; i < lines; i++) {
        log += r.one_in(12000) ? longline(r, 150000 + r.below(200000)) : oneline(r);
        log += lineend(r);
    }
    if (seed % 4 == 1) log.insert(log.size() - r.below(log.size() / 10), 1, '\x1a');
    if (seed % 4 == 2) log += noise(r, 3); // no line end at the end
    return log;
}
