#include "scan/scan.h"

#include <cstdio>
#include <cstring>

namespace
{
struct word {
    const char *p;
    size_t n;
};
} // namespace

static bool space(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// The first ten words of the piece; the rest stay empty.
static void splitwords(const char *s, size_t len, word scan[10])
{
    size_t i = 0;
    for (int k = 0; k < 10; k++) {
        while (i < len && space((unsigned char)s[i])) i++;
        size_t start = i;
        while (i < len && !space((unsigned char)s[i])) i++;
        scan[k] = {s + start, i - start};
    }
}

static bool is(const word &w, const char *text)
{
    size_t n = std::strlen(text);
    return w.n == n && std::memcmp(w.p, text, n) == 0;
}

static void copyword(char *dst, const word &w)
{
    std::memcpy(dst, w.p, w.n);
    dst[w.n] = 0;
}

// The ten slots joined by single blanks, empty slots included. Gives the length.
static size_t normalise(const word scan[10], char *sscan)
{
    size_t n = 0;
    for (int k = 0; k < 10; k++) {
        if (k > 0) sscan[n++] = ' ';
        std::memcpy(sscan + n, scan[k].p, scan[k].n);
        n += scan[k].n;
    }
    sscan[n] = 0;
    return n;
}

static void compose(const ScanState &st, char *uname)
{
    if (st.ulname3[0])
        std::snprintf(uname, unamecap, "%s %s %s %s", st.ufname, st.ulname, st.ulname2, st.ulname3);
    else if (st.ulname2[0])
        std::snprintf(uname, unamecap, "%s %s %s", st.ufname, st.ulname, st.ulname2);
    else
        std::snprintf(uname, unamecap, "%s %s", st.ufname, st.ulname);
}

bool scanpiece(ScanState &st, const char *inscan, size_t len, const char *ttscan, size_t ttlen,
               Match &m)
{
    word scan[10];
    splitwords(inscan, len, scan);
    if (memmem(inscan, len, "----------", 10)) {
        st.uflag = 0;
        copyword(st.date, scan[1]);
        st.ufname[0] = st.ulname[0] = st.ulname2[0] = st.ulname3[0] = 0;
    }
    if (is(scan[2], "User:") || is(scan[2], "NewUser:")) {
        st.uflag = 1;
        copyword(st.ufname, scan[3]);
        copyword(st.ulname, scan[4]);
        if (!is(scan[5], "at")) {
            copyword(st.ulname2, scan[5]);
            if (!is(scan[6], "at")) copyword(st.ulname3, scan[6]);
        }
    }
    if (st.uflag != 1) return false;
    size_t n = normalise(scan, m.sscan);
    if (!memmem(m.sscan, n, ttscan, ttlen)) return false;
    copyword(m.time, scan[1]);
    compose(st, m.uname);
    m.date = st.date;
    return true;
}
