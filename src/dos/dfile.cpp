/*
 * Buffered streams over plain descriptors, with one buffer per stream serving both directions.
 * Reads refill it through fill or dview, which first write out anything pending; writes pass
 * through room, which first gives up the bytes read ahead. Text-mode translation happens between
 * the buffer and the caller, so the buffer and the positions stay raw. Failures are kept in the
 * stream with their first errno and reported by later flushes and the close. Open streams form an
 * unlocked list that dflushall and dcloseall walk, and dclose frees the stream, so its pointer is
 * dead afterwards.
 */
#include "dos/dfile.h"

#include "base/wholeio.h"
#include "dos/dosopen.h"
#include "os/os.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// As large as the largest view, so that dview can meet any request it accepts from this one
// buffer.
enum { bufsize = dviewmax };

// One stream: a descriptor and one buffer that holds either bytes read ahead
// (buf[rpos..rlen)) or bytes not yet written (buf[0..wlen)), never both.
struct dfile {
    int fd;
    bool text, canread, canwrite;
    bool eof, err;
    int errnum;   // the cause of the first failure, once err is set
    bool textend; // a byte 26 was read in text mode: the readable text is over
    // While bytes are read ahead the descriptor stands past this, at pos + rlen, unless a byte 26
    // has cut rlen short.
    int64_t pos;  // file offset of buf[0]
    size_t rpos, rlen, wlen;
    dfile *next;      // the list of open streams
    std::string name; // the path it was opened by, for messages
    unsigned char buf[bufsize];
};

static dfile *streams;

dfile *dopen(const char *path, const char *mode)
{
    int how;
    bool text;
    FileInfo fi;
    if (!dosmode(mode, how, text)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = dosopen(path, mode, fi);
    if (fd < 0) return nullptr;
    dfile *f = new dfile;
    f->fd = fd;
    f->text = text;
    f->canread = (how & os_way) != os_write;
    f->canwrite = (how & os_way) != os_read;
    f->eof = f->err = f->textend = false;
    f->errnum = 0;
    f->name = path;
    // Appending starts at the file's present size, so dtell gives the end before anything is
    // written.
    f->pos = (how & os_append) ? fi.size : 0;
    f->rpos = f->rlen = f->wlen = 0;
    f->next = streams;
    streams = f;
    return f;
}

// Marks the stream failed, keeping the first cause.
static void fail(dfile *f)
{
    if (!f->err) f->errnum = errno;
    f->err = true;
}

// -1 with errno the stream's first cause once it has failed, else 0.
static int status(dfile *f)
{
    if (!f->err) return 0;
    errno = f->errnum;
    return -1;
}

int dflush(dfile *f)
{
    // With nothing pending the descriptor is left alone, but an earlier failure is still reported.
    if (f->wlen == 0) return status(f);
    if (!writeall(f->fd, f->buf, f->wlen)) fail(f);
    // The descriptor is asked where it stands, because an append lands at the end of the file as
    // it is then, which may have moved. Where it cannot seek, the bytes are counted instead.
    int64_t at = os.seek(f->fd, 0, os_fromhere);
    f->pos = at >= 0 ? at : f->pos + (int64_t)f->wlen;
    // The buffer is emptied even after a failed write, so those bytes are not tried again; the
    // failure stays in the stream.
    f->wlen = 0;
    return status(f);
}

int dflushall()
{
    int rc = 0;
    for (dfile *f = streams; f; f = f->next)
        if (f->canwrite && dflush(f) != 0) rc = -1;
    return rc;
}

int dclose(dfile *f)
{
    int rc = dflush(f);
    // Copied out because the stream is deleted before errno is set.
    int err = f->errnum;
    if (os.close(f->fd) != 0 && rc == 0) {
        rc = -1;
        err = errno;
    }
    for (dfile **p = &streams; *p; p = &(*p)->next)
        if (*p == f) {
            *p = f->next;
            break;
        }
    delete f;
    if (rc != 0) errno = err;
    return rc;
}

int dcloseall(std::string *failed)
{
    int rc = 0, err = 0;
    while (streams) {
        // The name is copied first, since dclose deletes the stream. It also unlinks it, which is
        // what ends this loop.
        std::string name = streams->name;
        if (dclose(streams) != 0 && rc == 0) {
            rc = -1;
            err = errno;
            if (failed) *failed = name;
        }
    }
    if (rc != 0) errno = err;
    return rc;
}

// Leaves reading: the descriptor is moved back to the first byte not yet consumed. False,
// the stream failed, when it cannot be: a write would land after the bytes read ahead.
static bool dropreadahead(dfile *f)
{
    // With pos 1000, rlen 500 and rpos 10 the descriptor is at 1500, and the next write belongs at
    // 1010.
    int64_t at = f->pos + (int64_t)f->rpos;
    if (os.seek(f->fd, at, os_fromstart) < 0) {
        fail(f);
        return false;
    }
    f->pos = at;
    f->rpos = f->rlen = 0;
    return true;
}

int dseek(dfile *f, int64_t off, int whence)
{
    // Pending bytes belong at the old position, so they go out before the move. A stream that
    // failed earlier stops here too.
    if (dflush(f) != 0) return -1;
    int64_t at = os.seek(f->fd, off, whence == dseek_end ? os_fromend : os_fromstart);
    if (at < 0) {
        fail(f); // what is read after it would not be what the caller asked for
        return -1;
    }
    f->pos = at;
    f->rpos = f->rlen = 0;
    // Text after a byte 26 can be read again once the position has been set.
    f->eof = f->textend = false;
    return 0;
}

int64_t dtell(dfile *f)
{
    return f->pos + (int64_t)(f->wlen ? f->wlen : f->rpos);
}

bool deof(dfile *f)
{
    return f->eof;
}
bool derror(dfile *f)
{
    return status(f) != 0;
}
int dfileno(dfile *f)
{
    return f->fd;
}
const char *dname(dfile *f)
{
    return f->name.c_str();
}

// Makes sure unread bytes are buffered. False at the end of the file (or of the text).
static bool fill(dfile *f)
{
    if (f->rpos < f->rlen) return true;
    if (f->textend || !f->canread) {
        f->eof = true;
        return false;
    }
    if (f->wlen && dflush(f) != 0) return false;
    // The used-up buffer covered rlen bytes, so the next read starts that much further on.
    f->pos += (int64_t)f->rlen;
    f->rpos = f->rlen = 0;
    ptrdiff_t n;
    do n = os.read(f->fd, f->buf, bufsize);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // A failed read also sets eof, so callers that loop until the end stop; derror tells the
        // two apart.
        if (n < 0) fail(f);
        f->eof = true;
        return false;
    }
    f->rlen = (size_t)n;
    return true;
}

size_t dview(dfile *f, const unsigned char **p, size_t want)
{
    if (want > bufsize) want = bufsize;
    if (f->rlen - f->rpos < want && !f->textend && f->canread && (!f->wlen || dflush(f) == 0)) {
        // With rpos 450, rlen 500 and want 100, the 50 unread bytes move to the front, pos grows
        // by 450, and reading goes on behind them until the buffer is full or the file ends.
        size_t keep = f->rlen - f->rpos;
        std::memmove(f->buf, f->buf + f->rpos, keep);
        f->pos += (int64_t)f->rpos;
        f->rpos = 0;
        f->rlen = keep;
        while (f->rlen < bufsize) {
            ptrdiff_t n = os.read(f->fd, f->buf + f->rlen, bufsize - f->rlen);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) fail(f);
                // This can be set while the view still holds bytes to take.
                f->eof = true;
                break;
            }
            f->rlen += (size_t)n;
        }
    }
    *p = f->buf + f->rpos;
    return f->rlen - f->rpos;
}

void dtake(dfile *f, size_t n)
{
    size_t left = f->rlen - f->rpos;
    f->rpos += n < left ? n : left;
}

int dgetc(dfile *f)
{
    for (;;) {
        if (!fill(f)) return -1;
        unsigned char c = f->buf[f->rpos];
        if (f->text && c == 26) {
            f->textend = true;
            // Cutting the buffer here hides byte 26 and what follows; otherwise fill would still
            // find unread bytes and hand them out.
            f->rlen = f->rpos;
            f->eof = true;
            return -1;
        }
        f->rpos++;
        if (!(f->text && c == '\r')) return c;
    }
}

// The next byte without taking it, or -1 at the end.
static int peek(dfile *f)
{
    int c = dgetc(f);
    // Stepping back one is enough: dgetc has just passed this byte in the buffer. Carriage returns
    // skipped before it stay consumed.
    if (c >= 0) f->rpos--;
    return c;
}

int dgetw(dfile *f)
{
    int lo = dgetc(f);
    if (lo < 0) return -1;
    int hi = dgetc(f);
    if (hi < 0) return -1;
    // Bytes 34 and 12 (hex) give 1234 hex.
    return lo | hi << 8;
}

size_t dread(void *buf, size_t n, dfile *f)
{
    unsigned char *out = (unsigned char *)buf;
    size_t got = 0;
    if (f->text) {
        int c;
        while (got < n && (c = dgetc(f)) >= 0) out[got++] = (unsigned char)c;
        return got;
    }
    while (got < n && fill(f)) {
        size_t k = f->rlen - f->rpos;
        if (k > n - got) k = n - got;
        std::memcpy(out + got, f->buf + f->rpos, k);
        f->rpos += k;
        got += k;
    }
    return got;
}

// Copies k bytes, dropping carriage returns; gives the number of bytes stored.
static size_t copytext(char *dst, const unsigned char *src, size_t k)
{
    // For "ab\r\n" the runs are "ab" and "\n", so 3 bytes are stored from 4. dst needs room for k
    // bytes.
    size_t out = 0;
    while (k > 0) {
        const void *cr = std::memchr(src, '\r', k);
        size_t run = cr ? (size_t)((const unsigned char *)cr - src) : k;
        std::memcpy(dst + out, src, run);
        out += run;
        if (!cr) break;
        src += run + 1;
        k -= run + 1;
    }
    return out;
}

size_t dgets(char *buf, size_t n, dfile *f)
{
    size_t got = 0;
    if (n == 0) return 0;
    while (got + 1 < n && fill(f)) {
        const unsigned char *p = f->buf + f->rpos;
        size_t k = f->rlen - f->rpos;
        // The limit is on raw bytes; when carriage returns are dropped there is room left, and the
        // loop goes round again for more.
        if (k > n - 1 - got) k = n - 1 - got;
        const void *lf = std::memchr(p, '\n', k);
        if (lf) k = (size_t)((const unsigned char *)lf - p) + 1;
        // Searched only up to the line feed, so a byte 26 in a later line does not end this one.
        const void *eot = f->text ? std::memchr(p, 26, k) : nullptr;
        if (eot) k = (size_t)((const unsigned char *)eot - p);
        if (f->text) {
            got += copytext(buf + got, p, k);
        } else {
            std::memcpy(buf + got, p, k);
            got += k;
        }
        f->rpos += k;
        if (eot) {
            f->textend = f->eof = true;
            f->rlen = f->rpos;
            break;
        }
        if (lf) break;
    }
    buf[got] = 0;
    return got;
}

static bool space(int c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

long dword(dfile *f, char *buf, size_t cap)
{
    int c;
    while ((c = peek(f)) >= 0 && space(c)) dgetc(f);
    if (c < 0) {
        if (cap) buf[0] = 0;
        return -1;
    }
    size_t len = 0;
    while ((c = peek(f)) >= 0 && !space(c)) {
        dgetc(f);
        // With cap 4 the word "hello" stores "hel" and a zero, and 5 is returned. The blank that
        // ends the word stays unread.
        if (len + 1 < cap) buf[len] = (char)c;
        len++;
    }
    if (cap) buf[len < cap ? len : cap - 1] = 0;
    return (long)len;
}

// Makes room for writing: leaves reading, and writes the buffer out when full.
static bool room(dfile *f)
{
    if (!f->canwrite) {
        errno = EBADF;
        fail(f);
        return false;
    }
    // The buffer is shared, so bytes read ahead must be given up before any are stored for
    // writing.
    if (f->rlen && !dropreadahead(f)) return false;
    if (f->wlen == bufsize && dflush(f) != 0) return false;
    return true;
}

size_t dwrite(const void *buf, size_t n, dfile *f)
{
    const unsigned char *p = (const unsigned char *)buf;
    size_t done = 0;
    while (done < n) {
        if (!room(f)) return done;
        if (f->text && p[done] == '\n') {
            f->buf[f->wlen++] = '\r';
            // The pair may straddle a full buffer: the carriage return takes the last place, the
            // buffer is written out, and the line feed starts the next. Only the caller's byte is
            // counted in done.
            if (!room(f)) return done;
            f->buf[f->wlen++] = '\n';
            done++;
            continue;
        }
        size_t k = n - done;
        if (k > bufsize - f->wlen) k = bufsize - f->wlen;
        if (f->text) {
            const void *lf = std::memchr(p + done, '\n', k);
            if (lf) k = (size_t)((const unsigned char *)lf - (p + done));
        }
        std::memcpy(f->buf + f->wlen, p + done, k);
        f->wlen += k;
        done += k;
    }
    return done;
}

int dputw(unsigned w, dfile *f)
{
    unsigned char b[2] = {(unsigned char)(w & 0xFF), (unsigned char)(w >> 8 & 0xFF)};
    return dwrite(b, 2, f) == 2 ? 0 : -1;
}

int dfprintf(dfile *f, const char *fmt, ...)
{
    char small[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return -1;
    // vsnprintf's count leaves out the final zero, so 1023 characters still fit and 1024 take the
    // longer way.
    if ((size_t)n < sizeof small) return dwrite(small, (size_t)n, f) == (size_t)n ? n : -1;
    std::string big((size_t)n + 1, '\0');
    // The first pass used up the argument list, so it is started afresh.
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    return dwrite(big.data(), (size_t)n, f) == (size_t)n ? n : -1;
}
