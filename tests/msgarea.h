// The message area of a minibbs, read back by the test's own reader of the records.
#pragma once

#include "bbsfiles.h"

#include <map>

// Where minibbs keeps area 42 and the index, as Linux paths below its directory.
static const char *const hdrpath = "bbs/msg/area1/MSGH042.BBS";
static const char *const txtpath = "bbs/msg/area1/MSGT042.BBS";
static const char *const fstpath = "bbs/msg/MSGFAST.BBS";

// The headers in the area: its messages.
inline size_t messages(const minibbs &b)
{
    std::string h = getfile(b.d / hdrpath);
    return h == "<missing>" ? 0 : h.size() / 186;
}

inline void emptyarea(const minibbs &b)
{
    for (const char *p : {hdrpath, txtpath, fstpath}) putfile(b.d / p, "");
}

// One header, its fields as the file holds them, and the text record it points at ("" when
// that is not wholly in the text file).
struct msg {
    unsigned number;
    uint32_t startpos, mlength, stamp, stamp2;
    unsigned attr;
    std::string to, from, subject, text;
    std::vector<unsigned> addr; // destination and origin
};

// A CountedString of the header, checked to be blank-padded to its width.
inline std::string hdrcstr(const std::string &b, size_t o, size_t width)
{
    size_t n = (unsigned char)b[o];
    EXPECT_LE(n, width);
    if (n > width) n = width;
    EXPECT_EQ(b.substr(o + 1 + n, width - n), std::string(width - n, ' '));
    return b.substr(o + 1, n);
}

// The area's messages; the first `filler` headers were put there by the test and are skipped.
inline std::vector<msg> readarea(const tmpdir &d, size_t filler = 0)
{
    std::string h = getfile(d / hdrpath), t = getfile(d / txtpath);
    std::vector<msg> out(filler);
    for (size_t o = filler * 186; o + 186 <= h.size(); o += 186) {
        msg m;
        m.number = (unsigned)(o / 186 + 1);
        EXPECT_EQ(u16(h, o) | u16(h, o + 2) | u16(h, o + 28), 0u) << "prevrep, nextrep, cost";
        EXPECT_EQ(h[o + 31] | h[o + 32], 0) << "netattr, extattr";
        m.startpos = u32(h, o + 4);
        m.mlength = u32(h, o + 8);
        for (size_t a = 12; a < 28; a += 2) m.addr.push_back(u16(h, o + a));
        m.attr = (unsigned char)h[o + 30];
        m.stamp = u32(h, o + 33);
        m.stamp2 = u32(h, o + 37);
        m.to = hdrcstr(h, o + 41, 35);
        m.from = hdrcstr(h, o + 77, 35);
        m.subject = hdrcstr(h, o + 113, 72);
        if ((uint64_t)m.startpos + m.mlength <= t.size()) m.text = t.substr(m.startpos, m.mlength);
        out.push_back(m);
    }
    return out;
}

struct idx {
    uint32_t crc;
    int area;
    unsigned number;
    bool operator==(const idx &o) const
    {
        return crc == o.crc && area == o.area && number == o.number;
    }
};

inline std::vector<idx> readindex(const tmpdir &d)
{
    std::string f = getfile(d / fstpath);
    std::vector<idx> out;
    for (size_t o = 0; o + 8 <= f.size(); o += 8)
        out.push_back({u32(f, o), (int16_t)u16(f, o + 4), u16(f, o + 6)});
    return out;
}

// The To and From names of the area's messages, in order.
inline std::vector<std::string> names(const minibbs &b)
{
    std::string h = getfile(b.d / hdrpath);
    std::vector<std::string> out;
    for (size_t o = 0; o + 186 <= h.size(); o += 186)
        out.push_back(h.substr(o + 42, (unsigned char)h[o + 41]) + " <- " +
                      h.substr(o + 78, (unsigned char)h[o + 77]));
    return out;
}

// The message lister on the area and the index: its exit status, its listing in out.
inline int listarea(const minibbs &b, std::string *out = nullptr)
{
    runresult r = runcmd(b.d.path, MSGLIST_SH " -f " + std::string(fstpath) + " " + hdrpath);
    if (out) *out = r.out;
    return r.status;
}

// What a crash may leave and a run must never: whole headers and index entries, every
// header's text record wholly in the text file and ending in its zero byte, text records in
// file order, and every index entry of the area naming one header of its To name, once.
// Text no header points at and headers without an index entry are allowed. Gives the
// first breach, or "".
inline std::string breach(const minibbs &b)
{
    std::string h = getfile(b.d / hdrpath), t = getfile(b.d / txtpath);
    if (h.size() % 186) return "the header file ends in part of a header";
    if (getfile(b.d / fstpath).size() % 8) return "the index ends in part of an entry";
    std::vector<msg> m = readarea(b.d);
    uint64_t end = 0;
    for (const msg &k : m) {
        std::string n = "message " + std::to_string(k.number);
        if ((uint64_t)k.startpos + k.mlength > t.size()) return n + ": its text is not all there";
        if (k.mlength == 0 || k.text.back() != '\0' || k.text.find('\0') != k.mlength - 1)
            return n + ": its text record is not one zero-ended text";
        if (k.startpos < end) return n + ": its text overlaps the one before";
        end = (uint64_t)k.startpos + k.mlength;
    }
    std::map<unsigned, int> seen;
    for (const idx &e : readindex(b.d)) {
        if (e.area != 42) continue;
        std::string n = "the index entry of message " + std::to_string(e.number);
        if (e.number < 1 || e.number > m.size()) return n + ": it has no header";
        if (e.crc != crc(m[e.number - 1].to)) return n + ": its checksum is not its header's";
        if (++seen[e.number] > 1) return n + ": a second entry of that number";
    }
    return "";
}
