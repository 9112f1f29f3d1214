#include "msgbase/hdrnote.h"

#include "base/crc.h"
#include "base/wholeio.h"
#include "dos/dospath.h"
#include "os/os.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

// The file's lines: this first one, "header none" or "header DEV INO OFFSET" and the
// header's bytes in hex, "refused none" or "refused DEV INO LENGTH", blanks and a line feed
// up to the last line, "crc X" with X the CRC-32 of all before it.
static const char first[] = "Quillon header note 1\n";
static constexpr size_t crclen = 13; // "crc ", eight hex digits and a line feed

static const char hexdigit[] = "0123456789ABCDEF";

static std::string formatnote(const HdrNote &n)
{
    char line[128];
    std::string s = first;
    if (n.pending) {
        std::snprintf(line, sizeof line, "header %" PRIu64 " %" PRIu64 " %" PRIu64 " ", n.dev,
                      n.ino, n.at);
        s += line;
        for (unsigned char b : n.hdr) {
            s += hexdigit[b >> 4];
            s += hexdigit[b & 15];
        }
        s += '\n';
    } else {
        s += "header none\n";
    }
    if (n.refused)
        std::snprintf(line, sizeof line, "refused %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", n.rdev,
                      n.rino, n.rlen);
    else
        std::snprintf(line, sizeof line, "refused none\n");
    s += line;
    s.append(notesize - crclen - 1 - s.size(), ' ');
    s += '\n';
    std::snprintf(line, sizeof line, "crc %08" PRIX32 "\n",
                  crc32((const unsigned char *)s.data(), s.size()));
    s += line;
    return s;
}

static int hexvalue(char c)
{
    const char *d = std::strchr(hexdigit, c);
    return c && d ? (int)(d - hexdigit) : -1;
}

// The header's bytes from their hex digits at p, which end in a line feed.
static bool gethex(const char *p, unsigned char out[hdrsize])
{
    for (size_t i = 0; i < hdrsize; i++) {
        int hi = hexvalue(p[2 * i]), lo = hexvalue(p[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = (unsigned char)(hi << 4 | lo);
    }
    return p[2 * hdrsize] == '\n';
}

// The note that the notesize bytes at p hold; false when they are not a whole one.
static bool parsenote(const char *p, HdrNote &n)
{
    const char *crcline = p + notesize - crclen;
    uint32_t sum;
    int end = 0;
    if (std::sscanf(crcline, "crc %8" SCNx32 "\n%n", &sum, &end) != 1 || end != (int)crclen ||
        sum != crc32((const unsigned char *)p, notesize - crclen))
        return false;
    if (std::memcmp(p, first, sizeof first - 1) != 0) return false;
    const char *at = p + sizeof first - 1;
    int used = 0;
    n = {};
    if (std::strncmp(at, "header none\n", 12) == 0) {
        at += 12;
    } else if (std::sscanf(at, "header %" SCNu64 " %" SCNu64 " %" SCNu64 " %n", &n.dev, &n.ino,
                           &n.at, &used) == 3 &&
               used > 0 && gethex(at + used, n.hdr)) {
        n.pending = true;
        at += used + 2 * hdrsize + 1;
    } else {
        return false;
    }
    used = 0;
    if (std::strncmp(at, "refused none\n", 13) == 0) return true;
    n.refused = std::sscanf(at, "refused %" SCNu64 " %" SCNu64 " %" SCNu64 "\n%n", &n.rdev, &n.rino,
                            &n.rlen, &used) == 3 &&
                used > 0;
    return n.refused;
}

HdrNote readnote(const char *name)
{
    HdrNote n = {};
    std::string real;
    if (!dospath(name, real)) return n;
    FileInfo fi;
    int fd = os.open(real.c_str(), os_read | os_nofollow, 0, &fi);
    if (fd < 0) return n;
    char buf[notesize + 1] = {};
    bool whole = fi.kind == file_regular && fi.size == notesize &&
                 os.pread(fd, buf, notesize, 0) == notesize;
    os.close(fd);
    if (!whole || !parsenote(buf, n)) n = {};
    return n;
}

bool writenote(const char *name, const HdrNote &n, std::string &why)
{
    std::string real;
    if (!dospath(name, real)) {
        why = std::strerror(errno);
        return false;
    }
    FileInfo fi;
    int fd = os.open(real.c_str(), os_write | os_create | os_nofollow, 0666, &fi);
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return false;
    }
    std::string s = formatnote(n);
    bool ok = false;
    if (fi.kind != file_regular)
        why = "not a regular file";
    else if (!pwriteall(fd, s.data(), s.size(), 0))
        why = std::strerror(errno);
    else if (fi.size > notesize && os.truncate(fd, notesize) != 0)
        why = std::strerror(errno);
    else
        ok = true;
    if (os.close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    return ok;
}
