// The near misses of --dry-run --missed through the binary, against a plain rendering of
// their reasons written here over the plain rendering of the scan: generated logs with every
// kind of line the scan knows (lone carriage returns, byte 26, lines longer than the
// program's buffers), compared line by line.
#include "genlog.h"
#include "plainscan.h"

#include <string>
#include <vector>

// Checks the "missed line" listing of the program against a second, simpler rendering of the same
// log. plainmissed puts the pieces that plainscan yields back together into lines and picks one
// reason for a line that did not match; joined, folded and shown prepare the text it compares and
// prints. The test gives the same log, users file and search string to this rendering and to the
// program, cuts the program's output down with listing, and compares the two texts.
static std::string joined(const std::string &s, size_t most)
{
    std::string out;
    size_t i = 0;
    for (size_t k = 0; k < most; k++) {
        while (i < s.size() && white(s[i])) i++;
        if (i == s.size()) break;
        size_t start = i;
        while (i < s.size() && !white(s[i])) i++;
        out += (k ? " " : "") + s.substr(start, i - start);
    }
    return out;
}

static std::string folded(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return s;
}

// Bytes outside 32 to 126 become four characters, so byte 26 is shown as \x1A and a control
// character cannot break up a row of the listing.
static std::string shown(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += c >= 32 && c < 127 ? std::string(1, (char)c) : std::string(hex);
    }
    return out;
}

// The listing the reasons give: each line of the log from its pieces, the first reason that
// applies; a line's first 64 KiB compared and shown.
static std::string plainmissed(const std::string &log, const std::string &users,
                               const std::string &tt)
{
    static const char *const reasons[] = {"outside a caller's section", "caller not in USERS.BBS",
                                          "cut at byte 79", "past the tenth word", "letter case"};
    std::vector<plainpiece> pieces = plainscan(log, log.size());
    std::string out, text;
    // These gather over the pieces of one line: a match in one piece outweighs whatever the others
    // give, and a piece outside a section outweighs one whose caller was dropped.
    bool matched = false, dropped = false, outside = false, inside = false;
    size_t number = 1, count = 0;
    auto has = [](const std::string &s, const std::string &t) {
        return s.find(t) != std::string::npos;
    };
    for (size_t k = 0; k < pieces.size(); k++) {
        const plainpiece &p = pieces[k];
        count++;
        inside = inside || p.inside;
        // An empty search string is found in each piece, so with it a line can only match or get
        // reason 0 or 1.
        if (has(p.sscan, tt)) {
            std::string name, alias;
            if (!p.inside)
                outside = true;
            else if (plainwalk(users, p.uname, name, alias))
                matched = true;
            else
                dropped = true;
        }
        bool lf = p.text.back() == '\n';
        text += lf ? p.text.substr(0, p.text.size() - 1) : p.text;
        // The last piece closes its line even without a line feed; otherwise the end of the log
        // would go unreported.
        if (!lf && k + 1 < pieces.size()) continue;
        std::string line = text.substr(0, 1 << 16), all = joined(line, SIZE_MAX);
        // The folded search runs over all words of the line, and the tests after it sort a near
        // miss by what hid it. Within a section, a string found in the first ten words of a line
        // in several pieces gets reason 2, one found only with further words 3, and one found only
        // after folding 4.
        int reason = -1;
        if (matched)
            reason = -1;
        else if (outside)
            reason = 0;
        else if (dropped)
            reason = 1;
        else if (has(folded(all), folded(tt)))
            reason = !inside                                  ? 0
                     : count > 1 && has(joined(line, 10), tt) ? 2
                     : has(all, tt)                           ? 3
                                                              : 4;
        if (reason >= 0)
            out += "missed line " + std::to_string(number) + " (" + reasons[reason] +
                   "): " + shown(line) + "\n";
        number++;
        text.clear();
        count = 0;
        matched = dropped = outside = inside = false;
    }
    return out;
}

static std::string listing(const std::string &out)
{
    size_t at = out.find("missed line ");
    return at == std::string::npos ? "" : out.substr(at);
}

TEST(misseddiff, generated_logs_give_the_plain_reasons)
{
    const std::string users =
        usersbbs({{"John Smith", "Jo"}, {"Anna Maria Berg", "A"}, {"D E", "de"}});
    size_t lines = 0;
    for (uint64_t seed : {41, 42, 43, 44, 45, 46}) {
        std::string log = genlog(seed, seed == 41 ? 20000 : 3000);
        for (const std::string &tt :
             {searches[(size_t)(seed % searches.size())], std::string("Smith"),
              std::string("games.zip"), std::string("")}) {
            minibbs b(log, tt, "!");
            putfile(b.d / "bbs/users.bbs", users);
            runresult r = b.run("--dry-run --missed q");
            ASSERT_EQ(r.status, 0) << "seed " << seed << " \"" << tt << "\"";
            std::string want = plainmissed(log, users, tt);
            // This search has to yield near misses, or two empty listings would pass as equal.
            if (tt == "games.zip") {
                EXPECT_NE(want, "") << "seed " << seed;
            }
            std::string got = listing(r.out);
            EXPECT_EQ(got.size(), want.size()) << "seed " << seed << " \"" << tt << "\"";
            if (got != want) {
                // The first line that differs.
                size_t i = 0;
                while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
                size_t s = got.rfind('\n', i);
                s = s == std::string::npos ? 0 : s + 1;
                ADD_FAILURE() << "seed " << seed << " \"" << tt << "\" got:\n"
                              << got.substr(s, 300) << "\nwant:\n"
                              << want.substr(s, 300);
            }
            // Counted on the expected side, so the check at the end fails when the logs hold too
            // few near misses to prove much.
            for (char c : want) lines += c == '\n';
        }
    }
    EXPECT_GT(lines, 1000u);
}
