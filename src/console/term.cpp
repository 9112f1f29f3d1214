#include "console/term.h"

#include "console/ansi.h"
#include "console/charset.h"
#include "console/keydec.h"
#include "os/os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const char enter[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// Leaving clears the screen and puts the cursor on the bottom row's first column before it
// leaves the alternate screen, so that a terminal that has none (GNU screen without
// altscreen, xterm with titeInhibit, the Linux console) keeps nothing of the screens.
static const char leave[] = "\x1b[0m\x1b[2J\x1b[999;1H\x1b[?7h\x1b[?25h\x1b[?1049l";
enum { escdefault = 100, escmost = 2000 }; // milliseconds

static int escwait; // how long a lone Esc waits for the rest of a key's sequence

static frame fr;
static keydec dec;
static std::string queue;
static const screen *last;
static bool eight, toosmall;
static int cols = scrcols, rows = scrrows;

static void quit(const char *what)
{
    int e = errno;
    os.giveterminal();
    std::fprintf(stderr, "quillon: %s: %s\n", what, e ? std::strerror(e) : "end of input");
    std::exit(1);
}

static void writeall(const char *p, size_t n)
{
    while (n > 0) {
        ptrdiff_t w = os.writeterminal(p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            quit("writing to the terminal");
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Puts the terminal in raw mode and shows the screens' alternate screen.
static int rawmode(bool flush)
{
    if (os.rawterminal(flush) != 0) return -1;
    writeall(enter, sizeof enter - 1);
    fr.valid = false;
    return 0;
}

static void measure()
{
    os.termsize(cols, rows);
    toosmall = cols < scrcols || rows < scrrows - 1;
}

// The text broken at blanks into lines of at most width columns, each begun on column 1.
static std::string wrap(const std::string &text, int width)
{
    std::string out;
    size_t at = 0, w = static_cast<size_t>(width);
    while (text.size() - at > w) {
        size_t cut = text.rfind(' ', at + w);
        if (cut == std::string::npos || cut <= at) cut = at + w; // a word wider than the line
        out += text.substr(at, cut - at) + "\r\n";
        at = cut < text.size() && text[cut] == ' ' ? cut + 1 : cut;
    }
    return out + text.substr(at);
}

// Whether leaving now would lose an editor's work.
static bool editing()
{
    return last && last->editing;
}

// The size message, on one line when it fits, else each sentence begun on a line of its own.
static void sizemessage()
{
    char size[80];
    std::snprintf(size, sizeof size, "Quillon needs 80 x 24 or larger; this terminal is %d x %d.",
                  cols, rows);
    std::string quit = editing() ? "Ctrl+C quits without saving." : "Q or Ctrl+C quits.";
    std::string whole = std::string(size) + " " + quit;
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    if (whole.size() <= static_cast<size_t>(cols))
        out += whole;
    else
        out += wrap(size, cols) + "\r\n" + wrap(quit, cols);
    writeall(out.data(), out.size());
}

static void redraw()
{
    if (toosmall) {
        sizemessage();
        fr.valid = false;
        return;
    }
    if (!last) return;
    std::string out;
    drawframe(fr, *last, viewfor(*last, rows), eight, out);
    writeall(out.data(), out.size());
}

// At the size message the keys are dropped, but at the menu Q and Esc leave the screens;
// with an editor open only Ctrl+C does, as a signal.
static void sizekeys()
{
    for (size_t i = 0; i < queue.size(); i++) {
        char c = queue[i];
        if (c == '\0')
            i++; // the scan code of an extended key
        else if (!editing() && (c == 'q' || c == 'Q' || c == '\x1b')) {
            os.giveterminal();
            std::exit(0);
        }
    }
    queue.clear();
}

// Drops the keys read and not yet taken, and the start of a sequence with them.
static void dropkeys()
{
    queue.clear();
    keyinit(dec, dec.cs);
}

static void tshow(void *, const screen &s)
{
    last = &s;
    redraw();
}

static void tbell(void *)
{
    writeall("\a", 1);
}

static int tkey(void *)
{
    for (;;) {
        int ev = os.termevents();
        if (ev & term_resumed) {
            if (rawmode(false) != 0) quit("setting up the terminal"); // keeps what was typed
            ev |= term_resized;
        }
        if (ev & term_resized) {
            bool wassmall = toosmall;
            measure();
            if (toosmall || wassmall) dropkeys(); // typed for a screen that is no longer shown
            writeall("\x1b[0m\x1b[2J", 8);
            fr.valid = false;
            redraw();
        }
        if (!queue.empty() && !toosmall) {
            int c = static_cast<unsigned char>(queue[0]);
            queue.erase(0, 1);
            return c;
        }
        int r = os.waitterminal(keywaiting(dec) ? escwait : -1);
        if (r < 0) quit("waiting for a key");
        if (r == term_quiet) {
            keyquiet(dec, queue);
            if (toosmall) sizekeys();
            continue;
        }
        if (r == term_woken) continue;
        unsigned char buf[256];
        ptrdiff_t n = os.readterminal(buf, sizeof buf);
        if (n == 0 || (n < 0 && errno == EIO)) os.hangup(); // the terminal is gone
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            quit("reading the terminal");
        }
        for (ptrdiff_t i = 0; i < n; i++) keyfeed(dec, buf[i], queue);
        if (dec.refused) tbell(nullptr); // a character the screen's set cannot carry
        dec.refused = 0;
        if (toosmall) sizekeys();
    }
}

// The wait after a lone Esc, in milliseconds, as QUILLON_ESCDELAY sets it; -1 when that is not
// a number from 0 to 2000.
static int escdelay()
{
    const char *v = std::getenv("QUILLON_ESCDELAY");
    if (!v || !*v) return escdefault;
    int ms = 0;
    for (const char *p = v; *p; p++) {
        if (*p < '0' || *p > '9' || ms > escmost) return -1;
        ms = ms * 10 + (*p - '0');
    }
    return ms <= escmost ? ms : -1;
}

static bool eightcolours(const char *t)
{
    static const char *const basic[] = {"linux", "vt", "ansi", "cons"};
    for (const char *b : basic)
        if (std::strncmp(t, b, std::strlen(b)) == 0) return true;
    return false;
}

int termopen(conback *b, char *msg, size_t cap)
{
    if (!os.isterminal(0) || !os.isterminal(1)) {
        std::snprintf(msg, cap,
                      "quillon: the set-up screens need a terminal; standard input and output "
                      "must both be one (give a base name to run the scan)");
        return -1;
    }
    const char *t = std::getenv("TERM");
    if (!t || !*t || std::strcmp(t, "dumb") == 0) {
        std::snprintf(msg, cap,
                      "quillon: the set-up screens need a terminal that can place the cursor "
                      "(TERM is %s)",
                      t && *t ? "dumb" : "not set");
        return -1;
    }
    int cs = termcharset();
    if (cs < 0) {
        std::snprintf(msg, cap, "quillon: QUILLON_CHARSET must be utf8, cp437, latin1 or ascii");
        return -1;
    }
    int delay = escdelay();
    if (delay < 0) {
        std::snprintf(msg, cap,
                      "quillon: QUILLON_ESCDELAY must be a number of milliseconds from 0 to 2000");
        return -1;
    }
    if (int r = os.startterminal(leave); r != 0) {
        std::snprintf(msg, cap, "quillon: setting up %s: %s", r == -1 ? "the terminal" : "signals",
                      std::strerror(errno));
        return -1;
    }
    eight = eightcolours(t);
    escwait = delay;
    fr.cs = cs;
    keyinit(dec, cs);
    queue.clear();
    last = nullptr;
    if (rawmode(true) != 0) {
        std::snprintf(msg, cap, "quillon: setting up the terminal: %s", std::strerror(errno));
        return -1;
    }
    measure();
    redraw();
    b->ctx = nullptr;
    b->show = tshow;
    b->key = tkey;
    b->bell = tbell;
    return 0;
}

void termclose()
{
    os.giveterminal();
}
