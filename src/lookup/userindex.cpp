#include "lookup/userindex.h"

#include "base/bytes.h"
#include "base/say.h"
#include "bbs/section.h"
#include "bbs/usersbbs.h"
#include "dos/dfile.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

// cstrmax: a CountedString with its length byte.
constexpr size_t cstrmax = 256, blocksize = 1 << 16;

// Seconds within which a file system may give two changes the same time stamp.
static const int64_t stampgrain = 3;

static uint64_t hashstep(uint64_t h, unsigned char c)
{
    return (h ^ c) * 0x100000001b3ull;
}
static const uint64_t hashseed = 0xcbf29ce484222325ull;

static size_t slotof(const UserIndex &ix, uint64_t h)
{
    return (size_t)((h * 0x9E3779B97F4A7C15ull) >> 32) & (ix.slots.size() - 1);
}

static void setbit(uint64_t *set, unsigned v)
{
    set[v >> 6] |= 1ull << (v & 63);
}
static bool hasbit(const uint64_t *set, unsigned v)
{
    return set[v >> 6] >> (v & 63) & 1;
}
static unsigned pair(unsigned char a, unsigned char b)
{
    return (unsigned)a << 8 | b;
}

static uint32_t tagof(uint64_t h)
{
    return (uint32_t)(h >> 32);
}

// The entry of the name s[0..len) with hash h, or -1; k is left at its place or at the
// free place where it would go.
static long findname(const UserIndex &ix, uint64_t h, const unsigned char *s, size_t len, size_t &k)
{
    size_t mask = ix.slots.size() - 1;
    for (k = slotof(ix, h);; k = (k + 1) & mask) {
        const UserSlot &sl = ix.slots[k];
        if (sl.entry == 0) return -1;
        if (sl.tag != tagof(h)) continue;
        const UserName &u = ix.names[sl.entry - 1];
        if (u.namelen == len && std::memcmp(ix.text.data() + u.name, s, len) == 0)
            return (long)sl.entry - 1;
    }
}

static long findname(const UserIndex &ix, uint64_t h, const unsigned char *s, size_t len)
{
    size_t k;
    return findname(ix, h, s, len, k);
}

static void grow(UserIndex &ix)
{
    ix.slots.assign(ix.slots.size() * 2, UserSlot{0, 0});
    size_t mask = ix.slots.size() - 1;
    for (size_t e = 0; e < ix.names.size(); e++) {
        size_t k = slotof(ix, ix.names[e].hash);
        while (ix.slots[k].entry) k = (k + 1) & mask;
        ix.slots[k] = {tagof(ix.names[e].hash), (uint32_t)e + 1};
    }
}

// One record's two fields, as read from the window.
struct Fields {
    const unsigned char *name, *alias;
    size_t len, alen;
    uint64_t hash;
};

// Whether a name is empty or only blanks: an unused or cleared slot, which every caller's
// name would contain.
static bool unused(const unsigned char *name, size_t len)
{
    for (size_t i = 0; i < len; i++)
        if (name[i] != ' ') return false;
    return true;
}

static void addrecord(UserIndex &ix, uint32_t record, const Fields &f)
{
    if (unused(f.name, f.len)) return;
    size_t k;
    if (findname(ix, f.hash, f.name, f.len, k) >= 0) return; // an earlier record has it
    UserName u = {f.hash, (uint32_t)ix.text.size(), (uint32_t)f.len, 0, (uint32_t)f.alen, record};
    ix.text.append((const char *)f.name, f.len);
    u.alias = (uint32_t)ix.text.size();
    ix.text.append((const char *)f.alias, f.alen);
    ix.names.push_back(u);
    ix.slots[k] = {tagof(f.hash), (uint32_t)ix.names.size()};
    if (ix.names.size() * 2 > ix.slots.size()) grow(ix);
    const unsigned char *name = f.name;
    size_t len = f.len;
    if (len == 1)
        setbit(ix.singles, name[0]);
    else {
        setbit(ix.firstpair, pair(name[0], name[1]));
        setbit(ix.lastpair, pair(name[len - 2], name[len - 1]));
    }
    setbit(ix.lengths, (unsigned)len);
    if (len > ix.maxlen) ix.maxlen = len;
}

enum { batchcap = 256 };

// Remembers which file the index stands for, as current() compares it.
static void stamp(UserIndex &ix, const FileInfo &fi)
{
    ix.id = fi.id;
    ix.size = fi.size;
    ix.mtime = fi.mtime;
    ix.ctime = fi.ctime;
    ix.built = true;
    ix.still = true; // until a look says the follow's watch saw a write
}

// Reads USERS.BBS from its first byte in large blocks and indexes every record; the records
// of a block are hashed first and their places fetched ahead, then entered in file order.
// False with errno set when a read fails: the index is then not used.
static bool makeindex(UserIndex &ix, dfile *f, const FileInfo &fi)
{
    int64_t now = os.walltime() / 1000000000;
    // Room for every record at once: no growing while the file is read.
    size_t records = (size_t)(fi.size / userrecsize) + 1, slots = 1024;
    while (slots < 2 * records) slots *= 2;
    ix.text.clear();
    ix.text.reserve(records * 24);
    ix.names.clear();
    ix.names.reserve(records);
    ix.slots.assign(slots, UserSlot{0, 0});
    std::memset(ix.firstpair, 0, sizeof ix.firstpair);
    std::memset(ix.lastpair, 0, sizeof ix.lastpair);
    std::memset(ix.singles, 0, sizeof ix.singles);
    std::memset(ix.lengths, 0, sizeof ix.lengths);
    ix.maxlen = 0;
    stamp(ix, fi);
    // The status-change time has the kernel's coarse grain too.
    ix.racy =
        fi.mtime / 1000000000 >= now - stampgrain || fi.ctime / 1000000000 >= now - stampgrain;

    // w holds the file's bytes from wpos on; a record is indexed once the bytes its two
    // fields can reach are there, or the file has ended.
    std::vector<unsigned char> w(blocksize + 2 * cstrmax + userrecsize);
    std::vector<Fields> batch(batchcap);
    size_t have = 0;
    uint64_t wpos = 0, fpos = 0;
    if (dseek(f, 0, dseek_set) != 0) return false;
    bool end = false;
    uint32_t record = 0;
    for (;;) {
        if (!end && have < w.size()) {
            size_t got = dread(w.data() + have, w.size() - have, f);
            if (derror(f)) return false;
            have += got;
            end = have < w.size();
        }
        size_t nb = 0;
        while (fpos < wpos + have && (end || fpos - wpos + user_alias + cstrmax <= have)) {
            size_t at = (size_t)(fpos - wpos);
            Fields &fl = batch[nb++];
            fl.len = getcstr(w.data(), have, at + user_name, &fl.name);
            fl.alen = getcstr(w.data(), have, at + user_alias, &fl.alias);
            fl.hash = hashseed;
            for (size_t i = 0; i < fl.len; i++) fl.hash = hashstep(fl.hash, fl.name[i]);
            __builtin_prefetch(&ix.slots[slotof(ix, fl.hash)]);
            fpos += userrecsize;
            if (nb == batchcap) {
                for (size_t b = 0; b < nb; b++) addrecord(ix, record++, batch[b]);
                nb = 0;
            }
        }
        for (size_t b = 0; b < nb; b++) addrecord(ix, record++, batch[b]);
        if (fpos >= wpos + have && end) break;
        size_t drop = (size_t)(fpos - wpos);
        if (drop > have) drop = have;
        std::memmove(w.data(), w.data() + drop, have - drop);
        have -= drop;
        wpos += drop;
    }
    return true;
}

static void release(UserIndex &ix)
{
    std::string().swap(ix.text);
    std::vector<UserName>().swap(ix.names);
    std::vector<UserSlot>().swap(ix.slots);
}

// Indexes the file, or marks it to be walked when it is too large for the index or the
// index does not fit in memory. False with errno set when a read fails; the next lookup
// then builds the index anew. Another file than the one before (a USERS.BBS put in its place
// under a follow) is said of anew.
static bool build(UserIndex &ix, dfile *f, const FileInfo &fi)
{
    if (ix.built && (ix.id.dev != fi.id.dev || ix.id.ino != fi.id.ino)) ix.warned = false;
    ix.walk = fi.size > indexmax;
    if (!ix.walk) {
        try {
            if (makeindex(ix, f, fi)) return true;
            int err = errno;
            release(ix);
            ix.built = false;
            errno = err;
            return false;
        } catch (const std::bad_alloc &) {
            ix.walk = true;
        } catch (const std::length_error &) { // past what a 32-bit system's string can hold
            ix.walk = true;
        }
    }
    release(ix);
    stamp(ix, fi);
    ix.racy = false;
    return true;
}

static bool current(const UserIndex &ix, const FileInfo &fi)
{
    return ix.built && (!ix.racy || ix.still) && ix.id.dev == fi.id.dev && ix.id.ino == fi.id.ino &&
           ix.size == fi.size && ix.mtime == fi.mtime && ix.ctime == fi.ctime;
}

static void copyout(char *dst, const char *src, size_t len)
{
    if (len > usercap - 1) len = usercap - 1;
    std::memcpy(dst, src, len);
    dst[len] = 0;
}

// Whether the occurrence u[at..at + len) of a name cuts no word of the caller's name u (n
// bytes): it neither begins nor ends between two non-blank bytes, the ends of u counting as
// blanks.
static bool whole(const unsigned char *u, size_t n, size_t at, size_t len)
{
    size_t end = at + len;
    return (at == 0 || u[at - 1] == ' ' || u[at] == ' ') &&
           (end == n || u[end - 1] == ' ' || u[end] == ' ');
}

// Whether name (len bytes, at least one) occurs in u (n bytes) without cutting a word of it.
static bool foundin(const unsigned char *u, size_t n, const unsigned char *name, size_t len)
{
    for (size_t at = 0; at + len <= n; at++) {
        const void *p = memmem(u + at, n - at, name, len);
        if (!p) return false;
        at = (size_t)((const unsigned char *)p - u);
        if (whole(u, n, at, len)) return true;
    }
    return false;
}

static void fold(const unsigned char *s, size_t n, unsigned char *out)
{
    for (size_t i = 0; i < n; i++) out[i] = s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 32 : s[i];
}

// The walk of the file from its first record, names compared byte for byte or, with
// nocase, with ASCII letter case ignored; record is set to the number of the record found.
static int walk(const char *uname, dfile *bbsuser, char *tname, char *ualias, bool nocase,
                uint64_t &record)
{
    if (dseek(bbsuser, 0, dseek_set) != 0) return caller_failed;
    size_t n = std::strlen(uname), best = 0;
    unsigned char ufold[unamecap], nfold[cstrmax];
    const unsigned char *u = (const unsigned char *)uname;
    if (nocase) {
        if (n > sizeof ufold) n = sizeof ufold;
        fold(u, n, ufold);
        u = ufold;
    }
    // A record equal to the caller's name is the longest there can be: nothing after it wins.
    for (uint64_t at = 0; best < n; at++) {
        const unsigned char *w, *name, *alias;
        size_t have = dview(bbsuser, &w, user_alias + cstrmax);
        // A failed read leaves the view short: its last record would be read cut.
        if (derror(bbsuser)) return caller_failed;
        if (have == 0) break;
        size_t len = getcstr(w, have, user_name, &name),
               alen = getcstr(w, have, user_alias, &alias);
        const unsigned char *cmp = name;
        if (nocase && len > best) {
            fold(name, len, nfold);
            cmp = nfold;
        }
        if (len > best && !unused(name, len) && foundin(u, n, cmp, len)) {
            copyout(tname, (const char *)name, len);
            copyout(ualias, (const char *)alias, alen);
            best = len;
            record = at;
        }
        dtake(bbsuser, userrecsize);
    }
    return best ? caller_found : caller_none;
}

int walkusers(const char *uname, dfile *bbsuser, char *tname, char *ualias)
{
    uint64_t record;
    return walk(uname, bbsuser, tname, ualias, false, record);
}

int walkcase(const char *uname, dfile *bbsuser, char *tname, uint64_t &record)
{
    char ualias[usercap];
    return walk(uname, bbsuser, tname, ualias, true, record);
}

int takeusers(dfile *bbsuser, UserIndex &ix)
{
    FileInfo fi;
    if (os.fdinfo(dfileno(bbsuser), fi) != 0) return caller_failed;
    if (!current(ix, fi) && !build(ix, bbsuser, fi)) return caller_failed;
    ix.taken = true;
    return caller_found;
}

void newlook(UserIndex &ix, bool still)
{
    ix.taken = false;
    ix.still = ix.still && still;
}

bool usersmoved(const UserIndex &ix, const FileInfo &fi)
{
    return !ix.built || ix.id.dev != fi.id.dev || ix.id.ino != fi.id.ino || ix.size != fi.size ||
           ix.mtime != fi.mtime || ix.ctime != fi.ctime;
}

int findcaller(const char *uname, dfile *bbsuser, const char *users, UserIndex &ix, char *tname,
               char *ualias)
{
    if (!ix.taken && takeusers(bbsuser, ix) == caller_failed) return caller_failed;
    if (ix.walk) {
        if (!ix.warned)
            warn("quillon: %s is too large for the index; every lookup reads it from the start\n",
                 users);
        ix.warned = true;
        return walkusers(uname, bbsuser, tname, ualias);
    }
    const unsigned char *u = (const unsigned char *)uname;
    size_t n = std::strlen(uname), bestlen = 0;
    long found = -1;
    // The longest name found without cutting a word wins; of equal lengths, the first record.
    auto better = [&](long e, size_t len) {
        if (e >= 0 &&
            (len > bestlen || (len == bestlen && ix.names[e].record < ix.names[found].record)))
            bestlen = len, found = e;
    };
    for (size_t i = 0; i < n; i++) {
        if (i > 0 && u[i - 1] != ' ' && u[i] != ' ') continue; // a name beginning here cuts a word
        if (hasbit(ix.singles, u[i]) && whole(u, n, i, 1))
            better(findname(ix, hashstep(hashseed, u[i]), u + i, 1), 1);
        if (i + 1 >= n || !hasbit(ix.firstpair, pair(u[i], u[i + 1]))) continue;
        uint64_t h = hashstep(hashseed, u[i]);
        size_t end = n - i > ix.maxlen ? i + ix.maxlen : n;
        for (size_t j = i + 1; j < end; j++) {
            h = hashstep(h, u[j]);
            size_t len = j + 1 - i;
            if (len < bestlen || !whole(u, n, i, len) || !hasbit(ix.lengths, (unsigned)len) ||
                !hasbit(ix.lastpair, pair(u[j - 1], u[j])))
                continue;
            better(findname(ix, h, u + i, len), len);
        }
    }
    if (found < 0) return caller_none;
    const UserName &w = ix.names[found];
    copyout(tname, ix.text.data() + w.name, w.namelen);
    copyout(ualias, ix.text.data() + w.alias, w.aliaslen);
    return caller_found;
}
