// msglist: lists the messages of one message area and checks that the area's header
// file, its text file and the BBS-wide index MSGFAST.BBS agree with each other. What an
// interrupted post can leave (text no header points at, a header not yet indexed) is told
// apart from real disagreements.
#include "base/say.h"
#include "bbs/host.h"
#include "bbs/records.h"
#include "bbs/settings.h"
#include "dos/dospath.h"
#include "os/os.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// One area being listed: its three files and what the checks found.
struct area {
    std::string hdrpath, txtpath;
    const char *fstpath;     // null without -f
    std::string fstname;     // the index a base name posts into
    long number;             // area number of the index entries; -1 when unknown
    unsigned long long last; // with -n: only the last messages are listed
    bool lastgiven;
    FILE *hdr, *txt, *fst;
    unsigned long long txtlen;
    std::vector<std::string> whoto; // To name of message k at index k - 1
    int bad;                        // number of disagreements reported
    unsigned long long stray;       // bytes of text that no header points at
    unsigned strays;                // the stretches they are in
    unsigned unindexed;             // headers without an index entry
};

static const char usagetext[] =
    "usage: msglist [-f MSGFAST.BBS] [-a AREA] [-n N] MSGHnnn.BBS\n"
    "       msglist [-n N] BASE\n"
    "Lists the messages of a message area and checks its header file against the text\n"
    "file beside it (MSGTnnn.BBS) and, with -f, against the index entries of the area\n"
    "(AREA, else the number in the header file's name). The header file may be a DOS path,\n"
    "found as quillon finds it. An argument that names no file is a base name: the area\n"
    "that quillon BASE posts into is listed and checked against MSGFAST.BBS. -n N lists\n"
    "only the last N messages, all checked. Exit status: 0 when the records agree (traces\n"
    "of interrupted posts allowed), 1 on a disagreement, 2 on an error.\n";

static int usage()
{
    warn("%s", usagetext);
    return 2;
}

__attribute__((format(printf, 2, 3))) static void mismatch(area *a, const char *fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    say("mismatch: ");
    vsay(fmt, ap);
    say("\n");
    va_end(ap);
    a->bad++;
}

// What a post that stopped between its records leaves: no damage to the records around it.
__attribute__((format(printf, 1, 2))) static void interrupted(const char *fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    say("interrupted: ");
    vsay(fmt, ap);
    say(" (left by an interrupted post)\n");
    va_end(ap);
}

// Text bytes from..to that no header points at.
static void stray(area *a, unsigned long long from, unsigned long long to)
{
    interrupted("%s: %llu bytes at %llu belong to no message", a->txtpath.c_str(), to - from, from);
    a->stray += to - from;
    a->strays++;
}

// Offset of "MSGH" (any case) in the last component of a path, or -1.
static long msghat(const char *path)
{
    const char *base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (const char *p = base; p[0] && p[1] && p[2] && p[3]; p++)
        if ((p[0] | 32) == 'm' && (p[1] | 32) == 's' && (p[2] | 32) == 'g' && (p[3] | 32) == 'h')
            return (long)(p - path);
    return -1;
}

// The text file beside a header file: MSGH becomes MSGT, in the name's own case.
static bool textpath(const char *hdr, std::string *out)
{
    long at = msghat(hdr);
    if (at < 0) return false;
    *out = hdr;
    (*out)[at + 3] = (*out)[at + 3] == 'H' ? 'T' : 't';
    return true;
}

// The area number from the digits after MSGH in the header file's name, or -1.
static long areaofname(const char *hdr)
{
    long at = msghat(hdr);
    if (at < 0) return -1;
    const char *p = hdr + at + 4;
    long n = -1;
    for (int k = 0; k < 5 && *p >= '0' && *p <= '9'; k++, p++)
        n = (n < 0 ? 0 : n * 10) + (*p - '0');
    return n > 32767 ? -1 : n;
}

static bool parsearea(const char *s, long *n)
{
    char *end;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < -32768 || v > 32767) return false;
    *n = v;
    return true;
}

// Opens a regular file for reading; a directory or a device is refused.
static FILE *openread(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        warn("msglist: cannot open %s: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        warn("msglist: %s is not a file\n", path);
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// The size of an open file in bytes, or -1 with a message. (fseeko and ftello: a text file
// may hold up to 4 GiB, more than a 32-bit long can count.)
static long long filesize(FILE *f, const char *path)
{
    off_t n;
    if (fseeko(f, 0, SEEK_END) != 0 || (n = ftello(f)) < 0 || fseeko(f, 0, SEEK_SET) != 0) {
        warn("msglist: cannot find the size of %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    return n;
}

static bool readat(FILE *f, const char *path, unsigned long long pos, unsigned char *buf, size_t n)
{
    if (fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n)
        return true;
    warn("msglist: cannot read %s at %llu\n", path, pos);
    return false;
}

// A CountedString of a header as a zero-terminated text of at most width characters.
static std::string getcstr(area *a, unsigned k, const unsigned char *p, size_t width,
                           const char *field)
{
    size_t n = p[0];
    if (n > width) {
        mismatch(a, "message %u: %s has the length byte %zu, more than its %zu characters", k,
                 field, n, width);
        n = width;
    }
    std::string s(reinterpret_cast<const char *>(p + 1), n);
    return s.substr(0, s.find('\0'));
}

static void printdate(uint32_t v)
{
    if (v == 0) {
        say("Posted:  none (0)\n");
        return;
    }
    say("Posted:  %04u-%02u-%02u %02u:%02u:%02u\n", (v >> 25) + 1980, (v >> 21) & 15,
        (v >> 16) & 31, (v >> 11) & 31, (v >> 5) & 63, (v & 31) * 2);
}

// Prints a text record up to its first zero byte, carriage returns as line breaks (unless
// show is false), and checks that its zero byte is its last one. False on a read error.
static bool showtext(area *a, unsigned k, uint32_t startpos, uint32_t mlength, bool show)
{
    unsigned char buf[4096];
    unsigned long long done = 0, zero = mlength;
    bool atlinestart = true;
    unsigned char last = 1;
    while (done < mlength) {
        size_t n = mlength - done < sizeof buf ? static_cast<size_t>(mlength - done) : sizeof buf;
        if (!readat(a->txt, a->txtpath.c_str(), startpos + done, buf, n)) return false;
        std::string shown;
        for (size_t i = 0; i < n; i++) {
            if (buf[i] == 0 && zero == mlength) zero = done + i;
            if (zero < mlength) continue;
            shown += static_cast<char>(buf[i] == '\r' ? '\n' : buf[i]);
            atlinestart = buf[i] == '\r' || buf[i] == '\n';
        }
        if (show) say("%s", shown.c_str());
        last = buf[n - 1];
        done += n;
    }
    if (show && !atlinestart) say("\n");
    if (last != 0)
        mismatch(a, "message %u: its text record does not end with a zero byte", k);
    else if (zero != mlength - 1ULL)
        mismatch(a, "message %u: its text record holds a zero byte at %llu of %u bytes", k, zero,
                 mlength);
    return true;
}

// Lists message k from its header (unless show is false) and checks its text record; *next
// is where the text records so far end. False on a read error.
static bool listmsg(area *a, unsigned k, const unsigned char *h, unsigned long long *next,
                    bool show)
{
    uint32_t startpos = get32(h + hdr_startpos), mlength = get32(h + hdr_mlength);
    std::string from = getcstr(a, k, h + hdr_whofrom, namewidth, "the From name");
    a->whoto.push_back(getcstr(a, k, h + hdr_whoto, namewidth, "the To name"));
    std::string subject = getcstr(a, k, h + hdr_subject, subjwidth, "the subject");
    if (show) {
        say("=== Message %u ===\n", k);
        printdate(get32(h + hdr_posttime));
        say("From:    %s\n", from.c_str());
        say("To:      %s\n", a->whoto.back().c_str());
        say("Subject: %s\n", subject.c_str());
        say("Private: %s (attribute %u)\n\n", (h[hdr_msgattr] & 8) ? "yes" : "no", h[hdr_msgattr]);
    }
    if (startpos < *next)
        mismatch(a, "message %u: its text record starts at %u, but the previous one ends at %llu",
                 k, startpos, *next);
    else if (startpos > *next && startpos <= a->txtlen)
        stray(a, *next, startpos);
    unsigned long long end = static_cast<unsigned long long>(startpos) + mlength;
    if (end > *next) *next = end;
    if (mlength == 0) {
        mismatch(a, "message %u: its text record has the length 0, without even its zero byte", k);
    } else if (end > a->txtlen) {
        if (show) say("(text not in %s)\n", a->txtpath.c_str());
        mismatch(a,
                 "message %u: its text record (%u bytes at %u) ends at %llu, past the end of %s "
                 "(%llu bytes)",
                 k, mlength, startpos, end, a->txtpath.c_str(), a->txtlen);
    } else if (!showtext(a, k, startpos, mlength, show)) {
        return false;
    }
    if (show) say("\n");
    return true;
}

// Lists every header and checks the text file against them. False on a read error.
static bool listarea(area *a)
{
    long long hdrlen = filesize(a->hdr, a->hdrpath.c_str());
    long long txtlen = filesize(a->txt, a->txtpath.c_str());
    if (hdrlen < 0 || txtlen < 0) return false;
    a->txtlen = static_cast<unsigned long long>(txtlen);
    unsigned long long count = static_cast<unsigned long long>(hdrlen) / hdrsize;
    if (hdrlen % hdrsize != 0)
        mismatch(a,
                 "%s: %lld bytes are not a whole number of %d-byte headers (%lld bytes left over)",
                 a->hdrpath.c_str(), hdrlen, hdrsize, hdrlen % hdrsize);
    unsigned long long next = 0;
    for (unsigned long long k = 1; k <= count; k++) {
        unsigned char h[hdrsize];
        if (!readat(a->hdr, a->hdrpath.c_str(), (k - 1) * hdrsize, h, hdrsize)) return false;
        bool show = !a->lastgiven || count - k < a->last;
        if (!listmsg(a, static_cast<unsigned>(k), h, &next, show)) return false;
    }
    if (next < a->txtlen) stray(a, next, a->txtlen);
    return true;
}

// Checks every index entry of the area against the headers. False on a read error.
static bool checkindex(area *a)
{
    long long fstlen = filesize(a->fst, a->fstpath);
    if (fstlen < 0) return false;
    if (fstlen % idxsize != 0)
        mismatch(a, "%s: %lld bytes are not a whole number of %d-byte entries", a->fstpath, fstlen,
                 idxsize);
    size_t count = a->whoto.size();
    std::vector<unsigned> seen(count + 1, 0);
    unsigned long long entries = static_cast<unsigned long long>(fstlen) / idxsize, mine = 0;
    for (unsigned long long i = 0; i < entries; i++) {
        unsigned char e[idxsize];
        if (!readat(a->fst, a->fstpath, i * idxsize, e, idxsize)) return false;
        if (static_cast<int16_t>(get16(e + idx_area)) != a->number) continue;
        mine++;
        uint16_t n = get16(e + idx_number);
        if (n < 1 || n > count) {
            mismatch(a, "index entry %llu: message number %u is not in this area's 1..%zu", i + 1,
                     n, count);
            continue;
        }
        seen[n]++;
        uint32_t want = namecrc(a->whoto[n - 1].c_str());
        if (get32(e + idx_crc) != want)
            mismatch(
                a,
                "index entry %llu: checksum %08X, but the To name \"%s\" of message %u gives %08X",
                i + 1, get32(e + idx_crc), a->whoto[n - 1].c_str(), n, want);
    }
    for (size_t k = 1; k <= count; k++) {
        if (seen[k] == 0) {
            interrupted("message %zu has no index entry", k);
            a->unindexed++;
        }
        if (seen[k] > 1) mismatch(a, "message %zu has %u index entries", k, seen[k]);
    }
    say("%s: %llu of %llu entries are for area %ld\n", a->fstpath, mine, entries, a->number);
    return true;
}

static int closeall(area *a, int status)
{
    FILE *files[] = {a->hdr, a->txt, a->fst};
    for (FILE *f : files)
        if (f != nullptr) std::fclose(f);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        warn("msglist: cannot write the listing\n");
        return 2;
    }
    return status;
}

// The Linux path that a DOS or Linux path names, found as a run finds it (the drive map,
// names matched case-insensitively); the path as given when its drive is not mapped.
static std::string found(const std::string &path)
{
    std::string out;
    return dospath(path.c_str(), out) ? out : path;
}

static bool isfile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static bool parselast(const char *s, unsigned long long *n)
{
    if (*s < '0' || *s > '9') return false;
    char *end;
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *n = v;
    return true;
}

// The area that quillon BASE posts into, read from BASE.cfg and the host set-up as a run
// reads them: its header, text and index files and its number. False (printed) when they
// cannot be read.
static bool areaofbase(const char *base, area *a)
{
    std::string cfg = std::string(base) + ".cfg";
    if (!isfile(found(cfg))) {
        warn("msglist: %s: no such header file, nor a base name (%s)\n", base, cfg.c_str());
        return false;
    }
    auto rs = std::make_unique<RunSettings>();
    auto hs = std::make_unique<HostSetup>();
    if (!readcfg(cfg.c_str(), *rs) || !readhost(*rs, *hs)) return false;
    a->hdrpath = found(hs->msghdr);
    a->txtpath = found(hs->msgtxt);
    a->fstname = found(hs->msgfst);
    a->fstpath = a->fstname.c_str();
    a->number = hs->cvrt;
    return true;
}

int main(int argc, char **argv)
{
    os.startrun(); // the listing's bytes the same on every system
    area a{};
    a.number = -1;
    bool numbergiven = false;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        say("%s", usagetext);
        return closeall(&a, 0);
    }
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc) {
            a.fstpath = argv[++i];
        } else if (std::strcmp(argv[i], "-a") == 0 && i + 1 < argc) {
            if (!parsearea(argv[++i], &a.number)) return usage();
            numbergiven = true;
        } else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
            if (!parselast(argv[++i], &a.last)) return usage();
            a.lastgiven = true;
        } else {
            return usage();
        }
    }
    if (i != argc - 1) return usage();
    const char *arg = argv[i];
    std::string hdr = found(arg);
    if (isfile(hdr)) {
        a.hdrpath = hdr;
        // The text file's name as the argument gives it, found the same way.
        std::string txt;
        if (!textpath(arg, &txt)) {
            warn("msglist: %s: the name has no MSGH to find the text file by\n", arg);
            return 2;
        }
        a.txtpath = found(txt);
        if (a.fstpath) {
            a.fstname = found(a.fstpath);
            a.fstpath = a.fstname.c_str();
        }
        if (!numbergiven) a.number = areaofname(arg);
        if (a.fstpath != nullptr && a.number < 0) {
            warn("msglist: %s: no area number in the name; give it with -a\n", arg);
            return 2;
        }
    } else {
        // A base name brings its own index and area number.
        if (a.fstpath != nullptr || numbergiven) return usage();
        if (!areaofbase(arg, &a)) return closeall(&a, 2);
    }
    if ((a.hdr = openread(a.hdrpath.c_str())) == nullptr ||
        (a.txt = openread(a.txtpath.c_str())) == nullptr ||
        (a.fstpath != nullptr && (a.fst = openread(a.fstpath)) == nullptr))
        return closeall(&a, 2);
    if (!listarea(&a) || (a.fst != nullptr && !checkindex(&a))) return closeall(&a, 2);
    say("%zu messages in %s; ", a.whoto.size(), a.hdrpath.c_str());
    if (a.lastgiven && a.last < a.whoto.size()) say("the last %llu listed; ", a.last);
    if (a.bad == 0)
        say("all records agree");
    else
        say("%d disagreements", a.bad);
    if (a.strays || a.unindexed) say("; left by interrupted posts: ");
    if (a.strays)
        say("%llu bytes of text in %u %s that no header points at%s", a.stray, a.strays,
            a.strays == 1 ? "place" : "places", a.unindexed ? ", " : "");
    if (a.unindexed)
        say("%u %s without an index entry", a.unindexed, a.unindexed == 1 ? "header" : "headers");
    say("\n");
    return closeall(&a, a.bad == 0 ? 0 : 1);
}
