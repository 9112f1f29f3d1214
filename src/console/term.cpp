#include "console/term.h"

#include "console/ansi.h"
#include "console/charset.h"
#include "console/keydec.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static const char enter[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// Leaving clears the screen and puts the cursor on the bottom row's first column before it
// leaves the alternate screen, so that a terminal that has none (GNU screen without
// altscreen, xterm with titeInhibit, the Linux console) keeps nothing of the screens.
static const char leave[] = "\x1b[0m\x1b[2J\x1b[999;1H\x1b[?7h\x1b[?25h\x1b[?1049l";
enum { escdefault = 100, escmost = 2000 }; // milliseconds

static int escwait; // how long a lone Esc waits for the rest of a key's sequence

static struct termios saved;
static volatile sig_atomic_t rawon;
static int wakefd[2] = {-1, -1}; // a signal handler writes here to wake the key wait
static volatile sig_atomic_t resized, resumed;

static frame fr;
static keydec dec;
static std::string queue;
static const screen *last;
static bool eight, toosmall;
static int cols = scrcols, rows = scrrows;

// Messages to standard error while the screen is shown would land in the middle of it;
// they are kept in errlog and given out once the terminal is restored.
static FILE *errfile;
// Both are read and changed by the signal handlers too, which give the messages out.
static volatile sig_atomic_t errlog = -1;
static volatile sig_atomic_t realerr = -1; // standard error as it was, while errlog stands in

static void holderr()
{
    if (errlog < 0 || realerr >= 0) return;
    realerr = dup(STDERR_FILENO);
    if (realerr >= 0 && dup2(errlog, STDERR_FILENO) < 0) {
        close(realerr);
        realerr = -1;
    }
}

// Safe in a signal handler: system calls only.
static void giveerr()
{
    if (realerr < 0) return;
    dup2(realerr, STDERR_FILENO);
    close(realerr);
    realerr = -1;
    if (lseek(errlog, 0, SEEK_SET) != 0) return;
    char buf[512];
    ssize_t n;
    while ((n = read(errlog, buf, sizeof buf)) > 0)
        if (write(STDERR_FILENO, buf, static_cast<size_t>(n)) != n) break;
    if (ftruncate(errlog, 0) == 0) lseek(errlog, 0, SEEK_SET);
}

// The terminal calls, again when a signal broke them off. Safe in a signal handler.
static int ttyget(struct termios *t)
{
    int r;
    while ((r = tcgetattr(STDIN_FILENO, t)) != 0 && errno == EINTR) {
    }
    return r;
}
static int ttyset(int when, const struct termios *t)
{
    int r;
    while ((r = tcsetattr(STDIN_FILENO, when, t)) != 0 && errno == EINTR) {
    }
    return r;
}

// Whether this process has the terminal, or the terminal has no job control to say.
static bool foreground()
{
    pid_t fg = tcgetpgrp(STDIN_FILENO);
    return fg < 0 || fg == getpgrp();
}

// Safe in a signal handler: system calls only. In the background the terminal belongs to
// the shell, which has set it as it wants; it is left alone there, and so is raw mode's
// record, so that the settings found at the start are the ones given back at the end.
static void restore()
{
    if (rawon && foreground()) {
        rawon = 0;
        ssize_t n = write(STDOUT_FILENO, leave, sizeof leave - 1);
        (void)n; // nothing more can be done about a terminal that takes no output
        ttyset(TCSAFLUSH, &saved);
    }
    giveerr();
}

// Ctrl+C, SIGTERM and SIGHUP end the screens without saving, with the status a shell
// gives a program ended by that signal; SIGQUIT and SIGABRT end it as the signal does.
static void fatal(int sig)
{
    restore();
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) _exit(128 + sig);
    signal(sig, SIG_DFL);
    raise(sig);
}

static void wake()
{
    int e = errno;
    char b = 0;
    ssize_t n = write(wakefd[1], &b, 1);
    (void)n; // a full pipe already holds a wake-up
    errno = e;
}

static void onwinch(int)
{
    resized = 1;
    wake();
}

static void onstop(int)
{
    int e = errno;
    restore();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    errno = e;
}

static void oncont(int)
{
    int e = errno;
    signal(SIGTSTP, onstop);
    resumed = 1;
    wake();
    errno = e;
}

static void quit(const char *what)
{
    int e = errno;
    restore();
    std::fprintf(stderr, "quillon: %s: %s\n", what, e ? std::strerror(e) : "end of input");
    std::exit(1);
}

static void writeall(const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            quit("writing to the terminal");
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// A hangup ends the screens as SIGHUP does.
static void hangup()
{
    restore();
    std::exit(128 + SIGHUP);
}

// Puts the terminal in raw mode and shows the screens' alternate screen. A process in the
// background is stopped by the terminal's SIGTTOU at its first tcsetattr until the shell
// brings it to the foreground, and carries on from there; the settings to give back are
// read only then, since until then the shell may have the terminal in a mode of its own.
static int rawmode(int when)
{
    if (!rawon) {
        struct termios now;
        if (ttyget(&now) != 0 || ttyset(TCSANOW, &now) != 0 || ttyget(&saved) != 0) return -1;
    }
    struct termios t = saved;
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSUSP] = _POSIX_VDISABLE; // Ctrl+Z is a key; Ctrl+C and Ctrl+\ still end the program
    if (ttyset(when, &t) != 0) return -1;
    rawon = 1;
    holderr();
    writeall(enter, sizeof enter - 1);
    fr.valid = false;
    return 0;
}

static void measure()
{
    struct winsize w;
    int r;
    while ((r = ioctl(STDOUT_FILENO, TIOCGWINSZ, &w)) != 0 && errno == EINTR) {
    }
    if (r == 0 && w.ws_col > 0 && w.ws_row > 0) {
        cols = w.ws_col;
        rows = w.ws_row;
    }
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
            restore();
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

static void drain()
{
    char b[64];
    while (read(wakefd[0], b, sizeof b) > 0) {
    }
}

static int tkey(void *)
{
    for (;;) {
        if (resumed) {
            resumed = 0;
            if (rawmode(TCSANOW) != 0) quit("setting up the terminal"); // keeps what was typed
            resized = 1;
        }
        if (resized) {
            resized = 0;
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
        struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wakefd[0], POLLIN, 0}};
        int r = poll(p, 2, keywaiting(dec) ? escwait : -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            quit("waiting for a key");
        }
        if (r == 0) {
            keyquiet(dec, queue);
            if (toosmall) sizekeys();
            continue;
        }
        if (p[1].revents) drain();
        if (!p[0].revents) continue;
        unsigned char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno == EIO)) hangup(); // the terminal is gone
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            quit("reading the terminal");
        }
        for (ssize_t i = 0; i < n; i++) keyfeed(dec, buf[i], queue);
        if (dec.refused) tbell(nullptr); // a character the screen's set cannot carry
        dec.refused = 0;
        if (toosmall) sizekeys();
    }
}

static int onsig(int sig, void (*fn)(int))
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    return sigaction(sig, &sa, nullptr);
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

static int nonblock(int fd)
{
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0) return -1;
    return fcntl(fd, F_SETFL, fl | O_NONBLOCK);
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
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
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
    struct termios now;
    if (ttyget(&now) != 0 || pipe(wakefd) != 0 || nonblock(wakefd[0]) != 0 ||
        nonblock(wakefd[1]) != 0) {
        std::snprintf(msg, cap, "quillon: setting up the terminal: %s", std::strerror(errno));
        return -1;
    }
    static const int fatals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
    for (int sig : fatals)
        if (onsig(sig, fatal) != 0) {
            std::snprintf(msg, cap, "quillon: setting up signals: %s", std::strerror(errno));
            return -1;
        }
    if (onsig(SIGWINCH, onwinch) != 0 || onsig(SIGTSTP, onstop) != 0 ||
        onsig(SIGCONT, oncont) != 0 || std::atexit(restore) != 0) {
        std::snprintf(msg, cap, "quillon: setting up signals: %s", std::strerror(errno));
        return -1;
    }
    if (!errfile) errfile = std::tmpfile();
    errlog = errfile ? fileno(errfile) : -1; // without it messages go to the screen
    eight = eightcolours(t);
    escwait = delay;
    fr.cs = cs;
    keyinit(dec, cs);
    queue.clear();
    last = nullptr;
    if (rawmode(TCSAFLUSH) != 0) {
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
    restore();
}
