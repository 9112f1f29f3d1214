#include "pos/posfile.h"

#include "base/replace.h"
#include "base/say.h"
#include "base/wholeio.h"
#include "dos/dospath.h"
#include "os/os.h"
#include "pos/slots.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

static const char *const magic = "quillon position "; // and the version, 1 to 3

// The lines of the rotated log that may still be written to, in LateLog's order.
static const char *const latekeys[] = {"late-device", "late-inode", "late-offset",
                                       "late-size",   "late-mtime", "late-seen"};

enum { poscap = 1 << 16 }; // far more than any position file holds

// A line of the key, a blank and the n bytes at p, escaped.
static void putbytes(std::string &out, const char *key, const unsigned char *p, size_t n)
{
    out += key;
    out += ' ';
    for (size_t i = 0; i < n; i++) {
        unsigned char b = p[i];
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

static void putvalue(std::string &out, const char *key, const char *value)
{
    putbytes(out, key, (const unsigned char *)value, std::strlen(value));
}

std::string formatpos(const LogPos &p)
{
    std::string out = std::string(magic) + "3\n";
    char num[64];
    putvalue(out, "log", p.log);
    std::snprintf(num, sizeof num, "%" PRId64, (int64_t)p.pos);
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
    putbytes(out, "kept", p.id.kept,
             p.id.nkept < (unsigned)keptspan ? p.id.nkept : (unsigned)keptspan);
    std::snprintf(num, sizeof num, "%" PRIu64, p.id.mtime);
    putvalue(out, "mtime", num);
    const LateLog &l = p.late;
    const uint64_t late[] = {l.dev,   l.ino,           (uint64_t)l.pos, (uint64_t)l.size,
                             l.mtime, (uint64_t)l.seen};
    for (size_t k = 0; k < 6; k++) {
        std::snprintf(num, sizeof num, "%" PRIu64, late[k]);
        putvalue(out, latekeys[k], num);
    }
    return out;
}

// Gives -1 for any other character; getnumber also uses it for decimal digits and refuses those
// not below its base.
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
    // The first byte not yet read, just after a line feed.
    size_t at;
    // Starts at 1 for the magic line and is raised before each read, so messages count lines from
    // the top of the file.
    int line;
    std::string &why;
};

// Gives false so that a caller can record the reason and return in one statement.
static bool fail(PosReader &r, const char *what)
{
    r.why = "line " + std::to_string(r.line) + ": " + what;
    return false;
}

// Reads the next line, which must be key, a blank and the value, into out: at most cap
// bytes, n of them. A zero byte is refused unless zero allows it.
static bool getbytes(PosReader &r, const char *key, unsigned char *out, size_t cap, size_t &n,
                     bool zero)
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
    n = 0;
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
                if (c == 0 && !zero) return fail(r, "a zero byte in a value");
            } else {
                return fail(r, "a backslash that escapes nothing");
            }
        }
        if (n >= cap) return fail(r, "a value longer than the field");
        out[n++] = c;
    }
    return true;
}

// Reads the next line's value as a text of at most cap bytes with its zero.
static bool getvalue(PosReader &r, const char *key, char *out, size_t cap)
{
    size_t n;
    if (!getbytes(r, key, (unsigned char *)out, cap - 1, n, false)) return false;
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
        // Tested before multiplying, so v cannot overflow. With base 16 and max UINT32_MAX, eight
        // digits F pass and a ninth is refused.
        if (v > (max - (uint64_t)d) / (uint64_t)base) return fail(r, "a number out of range");
        v = v * (uint64_t)base + (uint64_t)d;
    }
    return true;
}

bool parsepos(const std::string &text, LogPos &p, std::string &why)
{
    p = {};
    size_t mlen = std::strlen(magic);
    if (text.compare(0, mlen, magic) != 0) {
        why = "not a Quillon position file";
        return false;
    }
    int version = 0;
    for (int v = 1; v <= 3; v++)
        if (text.compare(mlen, 2, std::to_string(v) + "\n") == 0) version = v;
    if (!version) {
        why = "written by another version of Quillon";
        return false;
    }
    PosReader r = {text, mlen + 2, 1, why};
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
    size_t nkept = 0;
    if (version >= 2 && !getbytes(r, "kept", p.id.kept, keptspan, nkept, true)) return false;
    if (nkept > pos) return fail(r, "more bytes kept than lie before the offset");
    if (version >= 3 && !getnumber(r, "mtime", 10, UINT64_MAX, p.id.mtime)) return false;
    uint64_t late[6] = {};
    for (size_t k = 0; version >= 3 && k < 6; k++)
        if (!getnumber(r, latekeys[k], 10, k < 2 || k == 4 ? UINT64_MAX : (uint64_t)INT64_MAX,
                       late[k]))
            return false;
    if (r.at != text.size()) {
        r.line++;
        return fail(r, "more than the file should hold");
    }
    if (!p.log[0]) {
        r.line = 2;
        return fail(r, "no log path");
    }
    p.pos = (int64_t)pos;
    p.st.uflag = (int)uflag;
    p.id.head = (uint32_t)head;
    p.id.tail = (uint32_t)tail;
    p.id.nkept = (unsigned)nkept;
    p.late = {late[0], late[1], (int64_t)late[2], (int64_t)late[3], late[4], (int64_t)late[5]};
    return true;
}

// The newer of the two slots of the file's bytes that is whole and holds a position.
static int readslots(const std::string &bytes, LogPos &p, PosFile &pf, std::string &why)
{
    if (bytes.size() != posfilesize) {
        why = "cut short or grown: " + std::to_string(bytes.size()) + " bytes, not " +
              std::to_string((int)posfilesize);
        return pos_bad;
    }
    LogPos q[2];
    std::string text[2], bad[2];
    uint64_t seq[2];
    bool whole[2];
    for (int k = 0; k < 2; k++)
        whole[k] = readslot(bytes.data() + k * slotsize, text[k], seq[k], bad[k]) &&
                   parsepos(text[k], q[k], bad[k]);
    if (!whole[0] && !whole[1]) {
        why = "neither of its two slots is whole (slot 1: " + bad[0] + "; slot 2: " + bad[1] + ")";
        return pos_bad;
    }
    int k = !whole[0] ? 1 : !whole[1] ? 0 : seq[1] > seq[0] ? 1 : 0;
    p = q[k];
    pf = {seq[k], 1 - k, true, false, text[k]};
    return pos_read;
}

int readpos(const char *name, LogPos &p, PosFile &pf, std::string &why)
{
    pf = {};
    std::string real;
    if (!dospath(name, real)) {
        why = std::strerror(errno);
        return pos_unread;
    }
    FileInfo fi;
    int fd = os.open(real.c_str(), os_read, 0, &fi);
    if (fd < 0) {
        if (errno == ENOENT) return pos_none;
        why = std::strerror(errno);
        return pos_unread;
    }
    std::string bytes;
    int got = pos_bad;
    if (fi.kind != file_regular) {
        why = fi.kind == file_dir ? "a directory, not a file" : "not a regular file";
    } else {
        char buf[4096];
        ptrdiff_t n = 0;
        while (bytes.size() < poscap) {
            n = os.read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(buf, (size_t)n);
        }
        if (n < 0) {
            why = std::strerror(errno);
            got = pos_unread;
        }
        if (bytes.size() >= poscap) why = "far longer than a position file";
    }
    os.close(fd);
    if (!why.empty()) return got;
    // The slots' file (of the second version on); a file of the first version is one text,
    // which the next save replaces by the slots.
    for (const char *v : {"2\n", "3\n"}) {
        std::string slotted = std::string(magic) + v;
        if (bytes.starts_with(slotted) ||
            (bytes.size() == posfilesize && bytes.compare(slotsize, slotted.size(), slotted) == 0))
            return readslots(bytes, p, pf, why);
    }
    return parsepos(bytes, p, why) ? pos_read : pos_bad;
}

enum { slot_saved, slot_failed, slot_gone, slot_open };

// Opens the file real for writing in place: slot_open with fd open on it when it is the
// slots' file; slot_gone when it is not (it is gone, or something else has its name);
// slot_failed with errno set when it cannot be opened or looked at.
static int openslots(const std::string &real, int &fd)
{
    FileInfo fi;
    fd = os.open(real.c_str(), os_write | os_nofollow, 0, &fi);
    if (fd < 0)
        return errno == ENOENT || errno == ELOOP || errno == ENXIO ? slot_gone : slot_failed;
    if (fi.kind != file_regular || fi.size != posfilesize) {
        os.close(fd);
        return slot_gone;
    }
    return slot_open;
}

// Writes slot into the file real in place, as pf says, and makes it durable. slot_gone when
// real is not the slots' file: it is then made anew.
static int saveslot(const std::string &real, const std::string &slot, const PosFile &pf,
                    std::string &at)
{
    at = real;
    int fd;
    if (int got = openslots(real, fd); got != slot_open) return got;
    // The newest state as read may be a killed run's write that is not on the disk yet: it
    // is made durable before the other slot, perhaps the only other whole one, is written.
    bool ok = (pf.synced || os.datasync(fd) == 0) &&
              pwriteall(fd, slot.data(), slot.size(), (int64_t)pf.next * slotsize);
    ok = ok && os.datasync(fd) == 0;
    int err = errno;
    if (os.close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok ? slot_saved : slot_failed;
}

bool writepos(const char *name, const LogPos &p, PosFile &pf, std::string &at)
{
    std::string real;
    if (!dospath(name, real)) {
        at = name;
        return false;
    }
    std::string text = formatpos(p);
    if (pf.inplace && text == pf.text) return true;
    std::string slot = makeslot(text, pf.seq + 1);
    if (slot.empty()) {
        at = real;
        errno = EOVERFLOW;
        return false;
    }
    int got = pf.inplace ? saveslot(real, slot, pf, at) : slot_gone;
    if (got == slot_failed) return false;
    if (got == slot_saved) {
        pf = {pf.seq + 1, 1 - pf.next, true, true, text};
        return true;
    }
    std::string file = slot + blankslot();
    if (replacefile(real, file.data(), file.size(), at) != replaced) return false;
    pf = {pf.seq + 1, 1, true, true, text};
    return true;
}

bool canwritepos(const char *name, const PosFile &pf)
{
    std::string real;
    int fd;
    if (!pf.inplace || !dospath(name, real) || openslots(real, fd) != slot_open) return false;
    os.close(fd);
    return true;
}

void startover(const char *pos, const char *base)
{
    warn("quillon: %s: delete it, or run \"quillon --mark %s\", to start over\n", pos, base);
}
