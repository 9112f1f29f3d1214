#include "console/charset.h"

#include "base/cp437.h"
#include "os/os.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The locale's set: UTF-8, ISO-8859-1, or ASCII for any other.
static int localeset()
{
    std::string set = os.charset();
    return set == "UTF-8" ? cs_utf8 : set == "ISO-8859-1" ? cs_latin1 : cs_ascii;
}

int termcharset()
{
    static const struct {
        const char *name;
        int cs;
    } names[] = {
        {"utf8", cs_utf8}, {"cp437", cs_cp437}, {"latin1", cs_latin1}, {"ascii", cs_ascii}};
    const char *v = std::getenv("QUILLON_CHARSET");
    if (!v || !*v) return localeset();
    for (const auto &n : names)
        if (sameletters(v, n.name)) return n.cs;
    return -1;
}

// What a terminal without the character shows: line characters as lines, corners and
// crossings as +, shades and blocks as #, anything else as ?.
static char standin(unsigned char c)
{
    if (c == 0xB3 || c == 0xBA) return '|';
    if (c == 0xC4 || c == 0xCD) return '-';
    if ((c >= 0xB0 && c <= 0xB2) || (c >= 0xDB && c <= 0xDF)) return '#';
    if (c >= 0xB4 && c <= 0xDA) return '+';
    return '?';
}

size_t charbytes(unsigned char c, int cs, char *out)
{
    if (cs == cs_utf8) return cp437utf8(c, out);
    unsigned u = cp437uni(c);
    bool control = c < 0x20 || c == 0x7F; // a terminal would obey them
    if (!control && (c < 0x80 || cs == cs_cp437))
        out[0] = static_cast<char>(c);
    else if (cs == cs_latin1 && u >= 0xA0 && u <= 0xFF)
        out[0] = static_cast<char>(u);
    else
        out[0] = standin(c);
    return 1;
}

int charkey(unsigned char b, int cs)
{
    if (cs == cs_cp437) return b;
    if (cs == cs_latin1 && b >= 0xA0) return unicp437(b); // 128 to 159 are Latin-1's controls
    return -1;
}
