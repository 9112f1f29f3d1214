#include "run/warnings.h"

#include "base/say.h"
#include "dos/dfile.h"
#include "os/os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

enum { cfglines = 8, wordlines = 7, peeklen = 64 * 1024 };

static bool space(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

static int words(const std::string &line)
{
    int n = 0;
    // A word is counted at its first character: a non-blank at the start of the line or after
    // whitespace.
    for (size_t i = 0; i < line.size(); i++)
        if (!space(line[i]) && (i == 0 || space(line[i - 1]))) n++;
    return n;
}

// The file's first lines as written, each ended by LF, CR LF or a lone CR.
static std::vector<std::string> rawlines(const char *name)
{
    std::vector<std::string> lines;
    dfile *f = dopen(name, "rb");
    if (!f) return lines;
    char buf[peeklen];
    size_t n = dread(buf, sizeof buf, f);
    dclose(f);
    std::string line;
    for (size_t i = 0; i < n && lines.size() < cfglines; i++) {
        // The LF that follows ends the line, so CR LF counts once; a CR without one ends the line
        // by itself.
        if (buf[i] == '\r' && i + 1 < n && buf[i + 1] == '\n') continue;
        if (buf[i] == '\n' || buf[i] == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += buf[i];
        }
    }
    // A last line without a line end still counts.
    if (!line.empty() && lines.size() < cfglines) lines.push_back(line);
    return lines;
}

static void flagwarning(const char *name, const char *flag, int item, const char *what)
{
    if (std::strcmp(flag, "Y") != 0 && std::strcmp(flag, "N") != 0)
        warn("quillon: %s: the %s (item %d) is \"%s\"; only \"Y\" turns it on\n", name, what, item,
             flag);
}

// The lines that hold items 1 and 7, the file's first and seventh word. When the file has
// fewer than seven words, last is where item 7 would be.
static void itemlines(const std::vector<std::string> &lines, size_t &first, size_t &last)
{
    int seen = 0;
    first = lines.size();
    last = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        int n = words(lines[i]);
        if (n > 0 && seen == 0) first = i;
        seen += n;
        last = i;
        if (seen >= wordlines) return;
    }
    last = first + wordlines - 1;
}

void cfgwarnings(const char *name, const RunSettings &rs)
{
    std::vector<std::string> lines = rawlines(name);
    // The reader counts words: only an empty line between the lines of items 1 and 7 moves
    // an item. The seven lines from item 1's on are those meant to hold one word each.
    size_t first, last;
    itemlines(lines, first, last);
    for (size_t i = first; i < lines.size() && i < first + wordlines; i++) {
        int n = words(lines[i]);
        if (n == 1 || (n == 0 && i >= last)) continue;
        warn(n == 0 ? "quillon: %s: line %zu is empty, so the later items moved (items "
                      "1 to 7 are read as words, not lines)\n"
                    : "quillon: %s: line %zu holds more than one word, so the later "
                      "items moved (items 1 to 7 are read as words, not lines)\n",
             name, i + 1);
    }
    if (lines.size() < cfglines)
        warn("quillon: %s has %zu lines, not 8; the items of the missing ones "
             "are empty\n",
             name, lines.size());
    flagwarning(name, rs.logf, 4, "report flag");
    flagwarning(name, rs.priv, 6, "private flag");
    flagwarning(name, rs.alias, 7, "alias flag");
    if (rs.postmode != '!' && !posts(rs))
        warn("quillon: %s: the mode (item 5) \"%s\" is none of \"!\", \"@\", \"%%\" and "
             "\"&\": nothing will be posted%s\n",
             name, rs.mode, rs.report ? " (matches are still reported)" : "");
}

void logwarnings(dfile *bbslog, const char *log)
{
    static char buf[peeklen];
    ptrdiff_t n;
    while ((n = os.pread(dfileno(bbslog), buf, sizeof buf, 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return;
    // A carriage return that is the last byte read may be the first half of a CR LF whose
    // line feed is not written yet or lies beyond what was read.
    if (std::memchr(buf, '\r', (size_t)n - 1) && !std::memchr(buf, '\n', (size_t)n))
        warn("quillon: %s has carriage returns but no line feed in its first 64 KiB; "
             "Quillon reads lines ended by LF or CR LF\n",
             log);
}
