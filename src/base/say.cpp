#include "base/say.h"

#include "base/cp437.h"
#include "os/os.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The ^X form of a byte below 128: ^@ to ^_ for 0-31, ^? for 127, else the byte itself.
static void caret(unsigned char c, std::string &out)
{
    if (c < 32 || c == 127) {
        out += '^';
        out += (char)(c ^ 64);
    } else {
        out += (char)c;
    }
}

std::string onscreen(std::string_view s, bool utf8)
{
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = (unsigned char)s[i];
        bool lineend = c == '\n' || (c == '\r' && i > 0 && s[i - 1] == '\n');
        if (lineend || (c >= 32 && c < 127)) {
            out += (char)c;
        } else if (utf8) {
            char glyph[4];
            out.append(glyph, cp437utf8(c, glyph));
        } else if (c >= 128) {
            out += "M-";
            caret((unsigned char)(c - 128), out);
        } else {
            caret(c, out);
        }
    }
    return out;
}

enum { exact, visible, visibleutf8 };

// How text for the descriptor is shown, decided once for each of the two.
static int form(int fd)
{
    static int f[3] = {-1, -1, -1};
    if (f[fd] < 0)
        f[fd] = !os.isterminal(fd) ? exact : os.charset() == "UTF-8" ? visibleutf8 : visible;
    return f[fd];
}

static void show(FILE *out, int fd, const char *fmt, va_list ap)
{
    if (form(fd) == exact) {
        std::vfprintf(out, fmt, ap);
        return;
    }
    char small[1024];
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    std::string text;
    if (n >= (int)sizeof small) {
        text.resize((size_t)n + 1);
        std::vsnprintf(text.data(), text.size(), fmt, again);
        text.resize((size_t)n);
    } else if (n > 0) {
        text.assign(small, (size_t)n);
    }
    va_end(again);
    std::string shown = onscreen(text, form(fd) == visibleutf8);
    std::fwrite(shown.data(), 1, shown.size(), out);
}

void vsay(const char *fmt, va_list ap)
{
    show(stdout, 1, fmt, ap);
}

void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsay(fmt, ap);
    va_end(ap);
}

void warn(const char *fmt, ...)
{
    // Standard output first: where both go to one file, the lines stay in the order said.
    std::fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    show(stderr, 2, fmt, ap);
    va_end(ap);
}
