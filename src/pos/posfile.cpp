#include "pos/posfile.h"

#include "base/replace.h"
#include "base/say.h"
#include "dos/dospath.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const magic = "quillon position 1";

enum { poscap = 1 << 16 }; // far more than any position file holds

static void putvalue(std::string &out, const char *key, const char *value)
{
    out += key;
    out += ' ';
    for (const char *c = value; *c; c++) {
        unsigned char b = (unsigned char)*c;
        if (b == '\\')
            out += "\\\\";
        else if (b > ' ' && b < 127)
            out += (char)b;
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    out += '\n';
}

std::string formatpos(const LogPos &p)
{
    std::string out = std::string(magic) + "\n";
    char num[64];
    putvalue(out, "log", p.log);
    std::snprintf(num, sizeof num, "%ld", p.pos);
    putvalue(out, "offset", num);
    putvalue(out, "section", p.st.uflag ? "1" : "0");
    putvalue(out, "date", p.st.date);
    putvalue(out, "ufname", p.st.ufname);
    putvalue(out, "ulname", p.st.ulname);
    putvalue(out, "ulname2", p.st.ulname2);
    putvalue(out, "ulname3", p.st.ulname3);
    std::snprintf(num, sizeof num, "%08" PRIX32, p.id.head);
    putvalue(out, "head", num);
    std::snprintf(num, sizeof num, "%08" PRIX32, p.id.tail);
    putvalue(out, "tail", num);
    std::snprintf(num, sizeof num, "%" PRIu64, p.id.dev);
    putvalue(out, "device", num);
    std::snprintf(num, sizeof num, "%" PRIu64, p.id.ino);
    putvalue(out, "inode", num);
    return out;
}

static int hexdigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The lines of the text, one at a time.
struct PosReader {
    const std::string &text;
    size_t at;
    int line;
    std::string &why;
};

static bool fail(PosReader &r, const char *what)
{
    r.why = "line " + std::to_string(r.line) + ": " + what;
    return false;
}

// Reads the next line, which must be key, a blank and the value, into out (cap bytes with
// its zero).
static bool getvalue(PosReader &r, const char *key, char *out, size_t cap)
{
    r.line++;
    size_t end = r.text.find('\n', r.at);
    if (end == std::string::npos) return fail(r, "missing or cut short");
    std::string line = r.text.substr(r.at, end - r.at);
    r.at = end + 1;
    size_t klen = std::strlen(key);
    if (line.compare(0, klen, key) != 0 || line.size() <= klen || line[klen] != ' ') {
        r.why = "line " + std::to_string(r.line) + ": \"" + key + "\" expected";
        return false;
    }
    size_t n = 0;
    for (size_t i = klen + 1; i < line.size(); i++) {
        unsigned char c = (unsigned char)line[i];
        if (c <= ' ' || c >= 127) return fail(r, "a byte that should have been escaped");
        if (c == '\\') {
            if (i + 1 < line.size() && line[i + 1] == '\\') {
                i++;
            } else if (i + 3 < line.size() && line[i + 1] == 'x' && hexdigit(line[i + 2]) >= 0 &&
                       hexdigit(line[i + 3]) >= 0) {
                c = (unsigned char)(hexdigit(line[i + 2]) * 16 + hexdigit(line[i + 3]));
                i += 3;
                if (c == 0) return fail(r, "a zero byte in a value");
            } else {
                return fail(r, "a backslash that escapes nothing");
            }
        }
        if (n + 1 >= cap) return fail(r, "a value longer than the field");
        out[n++] = (char)c;
    }
    out[n] = 0;
    return true;
}

// Reads the next line as a number of the given base, at most max.
static bool getnumber(PosReader &r, const char *key, int base, uint64_t max, uint64_t &v)
{
    char text[32];
    if (!getvalue(r, key, text, sizeof text)) return false;
    if (!text[0]) return fail(r, "a number expected");
    v = 0;
    for (const char *c = text; *c; c++) {
        int d = hexdigit(*c);
        if (d < 0 || d >= base) return fail(r, "a number expected");
        if (v > (max - (uint64_t)d) / (uint64_t)base) return fail(r, "a number out of range");
        v = v * (uint64_t)base + (uint64_t)d;
    }
    return true;
}

bool parsepos(const std::string &text, LogPos &p, std::string &why)
{
    p = {};
    size_t mlen = std::strlen(magic);
    if (text.compare(0, mlen - 1, magic, mlen - 1) != 0) {
        why = "not a Quillon position file";
        return false;
    }
    if (text.size() <= mlen || text.compare(0, mlen, magic) != 0 || text[mlen] != '\n') {
        why = "written by another version of Quillon";
        return false;
    }
    PosReader r = {text, mlen + 1, 1, why};
    uint64_t pos, uflag, head, tail;
    char flag[4];
    if (!getvalue(r, "log", p.log, sizeof p.log) ||
        !getnumber(r, "offset", 10, (uint64_t)INT64_MAX, pos) ||
        !getvalue(r, "section", flag, sizeof flag))
        return false;
    if (std::strcmp(flag, "0") && std::strcmp(flag, "1")) return fail(r, "0 or 1 expected");
    uflag = flag[0] == '1';
    if (!getvalue(r, "date", p.st.date, sizeof p.st.date) ||
        !getvalue(r, "ufname", p.st.ufname, sizeof p.st.ufname) ||
        !getvalue(r, "ulname", p.st.ulname, sizeof p.st.ulname) ||
        !getvalue(r, "ulname2", p.st.ulname2, sizeof p.st.ulname2) ||
        !getvalue(r, "ulname3", p.st.ulname3, sizeof p.st.ulname3) ||
        !getnumber(r, "head", 16, UINT32_MAX, head) ||
        !getnumber(r, "tail", 16, UINT32_MAX, tail) ||
        !getnumber(r, "device", 10, UINT64_MAX, p.id.dev) ||
        !getnumber(r, "inode", 10, UINT64_MAX, p.id.ino))
        return false;
    if (r.at != text.size()) {
        r.line++;
        return fail(r, "more than the file should hold");
    }
    if (!p.log[0]) {
        r.line = 2;
        return fail(r, "no log path");
    }
    p.pos = (long)pos;
    p.st.uflag = (int)uflag;
    p.id.head = (uint32_t)head;
    p.id.tail = (uint32_t)tail;
    return true;
}

int readpos(const char *name, LogPos &p, std::string &why)
{
    std::string real;
    if (!dospath(name, real)) {
        why = std::strerror(errno);
        return pos_bad;
    }
    int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return pos_none;
        why = std::strerror(errno);
        return pos_bad;
    }
    struct stat st;
    std::string text;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
    } else {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < poscap) text.append(buf, n);
        if (n < 0) why = std::strerror(errno);
        if (text.size() >= poscap) why = "far longer than a position file";
    }
    close(fd);
    if (!why.empty()) return pos_bad;
    return parsepos(text, p, why) ? pos_read : pos_bad;
}

bool writepos(const char *name, const LogPos &p, std::string &at)
{
    std::string real;
    if (!dospath(name, real)) {
        at = name;
        return false;
    }
    std::string text = formatpos(p);
    return replacefile(real, text.data(), text.size(), at) == replaced;
}

void startover(const char *pos, const char *base)
{
    warn("quillon: %s: delete it, or run \"quillon --mark %s\", to start over\n", pos, base);
}
