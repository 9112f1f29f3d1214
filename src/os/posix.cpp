// The table of calls on Linux and other POSIX systems.
#include "os/os.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__arm__)
#include <sys/auxv.h>
#endif

extern char **environ;

// File offsets and times are 64 bits wide on every target the build knows: the build
// defines _FILE_OFFSET_BITS=64 and _TIME_BITS=64, so that on a 32-bit system a log, a
// message text file or USERS.BBS past 2 GiB can be opened, read and positioned in, and a
// time stamp past 2038 is held.
static_assert(sizeof(off_t) == 8, "file offsets must be 64 bits: build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "times must be 64 bits: build with _TIME_BITS=64");

// ---- Files

static filekind kindof(mode_t m)
{
    if (S_ISREG(m)) return file_regular;
    if (S_ISDIR(m)) return file_dir;
    if (S_ISCHR(m)) return file_device;
    if (S_ISFIFO(m)) return file_fifo;
    if (S_ISSOCK(m)) return file_socket;
    if (S_ISLNK(m)) return file_link;
    return file_other;
}

static void fromstat(const struct stat &st, FileInfo &fi)
{
    fi.kind = kindof(st.st_mode);
    fi.id = {(uint64_t)st.st_dev, (uint64_t)st.st_ino};
    fi.size = (int64_t)st.st_size;
    fi.mtime = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    fi.ctime = (int64_t)st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec;
    fi.perm = (unsigned)(st.st_mode & 07777);
    fi.uid = (uint32_t)st.st_uid;
    fi.gid = (uint32_t)st.st_gid;
    fi.links = (uint64_t)st.st_nlink;
}

static int fdinfo(int fd, FileInfo &fi)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    fromstat(st, fi);
    return 0;
}

static int pathinfo(const char *path, FileInfo &fi)
{
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    fromstat(st, fi);
    return 0;
}

static int linkinfo(const char *path, FileInfo &fi)
{
    struct stat st;
    if (lstat(path, &st) != 0) return -1;
    fromstat(st, fi);
    return 0;
}

// Closes fd after a failure, keeping its errno.
static int failclose(int fd)
{
    int err = errno;
    close(fd);
    errno = err;
    return -1;
}

static int openfile(const char *path, int how, unsigned perm, FileInfo *fi)
{
    static const int ways[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
    int flags = ways[how & os_way] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (how & os_create) flags |= O_CREAT;
    if (how & os_truncate) flags |= O_TRUNC;
    if (how & os_append) flags |= O_APPEND;
    if (how & os_new) flags |= O_EXCL;
    if (how & os_nofollow) flags |= O_NOFOLLOW;
    int fd = open(path, flags, (mode_t)perm);
    if (fd < 0) return -1;
    if (fi && fdinfo(fd, *fi) != 0) return failclose(fd);
    if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0) return failclose(fd);
    return fd;
}

static ptrdiff_t readfile(int fd, void *buf, size_t n)
{
    return read(fd, buf, n);
}
static ptrdiff_t preadfile(int fd, void *buf, size_t n, int64_t at)
{
    return pread(fd, buf, n, (off_t)at);
}
static ptrdiff_t writefile(int fd, const void *buf, size_t n)
{
    return write(fd, buf, n);
}
static ptrdiff_t pwritefile(int fd, const void *buf, size_t n, int64_t at)
{
    return pwrite(fd, buf, n, (off_t)at);
}

static int64_t seekfile(int fd, int64_t off, int from)
{
    int whence = from == os_fromend ? SEEK_END : from == os_fromhere ? SEEK_CUR : SEEK_SET;
    return (int64_t)lseek(fd, (off_t)off, whence);
}

static int truncatefile(int fd, int64_t len)
{
    return ftruncate(fd, (off_t)len);
}

#ifdef QUILLON_BENCH_NOSYNC
// The benchmark's yardstick: the same run with every sync of the posting and of BASE.pos
// left out.
static int datasynced(int)
{
    return 0;
}
static int dirsynced(const char *)
{
    return 0;
}
#else
static int datasynced(int fd)
{
    return fdatasync(fd);
}
static int dirsynced(const char *dir)
{
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fsync(fd) != 0) return failclose(fd);
    return close(fd);
}
#endif

static int mayuse(const char *path, int how)
{
    int mode = (how & may_write ? W_OK : 0) | (how & may_enter ? X_OK : 0);
    return faccessat(AT_FDCWD, path, mode, how & may_aseffect ? AT_EACCESS : 0);
}

static int takeattrs(int fd, const FileInfo &like)
{
    if (fchown(fd, (uid_t)like.uid, (gid_t)like.gid) != 0)
        (void)!fchown(fd, (uid_t)-1, (gid_t)like.gid);
    return fchmod(fd, (mode_t)(like.perm & 07777));
}

static bool resolved(const char *path, std::string &out)
{
    char buf[PATH_MAX];
    if (!::realpath(path, buf)) return false;
    out = buf;
    return true;
}

static bool listdir(const char *dir, std::vector<std::string> &names)
{
    names.clear();
    DIR *d = opendir(dir);
    if (!d) return false;
    while (struct dirent *e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return true;
}

// ---- Locks

static int runlock(int fd)
{
    int r;
    do r = flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r;
}

static volatile sig_atomic_t rang;
static void ring(int)
{
    rang = 1;
}

// A wait is ended by a timer after a second (its signal caught without SA_RESTART, so that
// it ends the wait's call); the stop's own signal restarts the wait.
static int arealock(int fd, bool wait)
{
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (!wait) return fcntl(fd, F_SETLK, &l);
    struct sigaction tick = {}, old;
    tick.sa_handler = ring;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, &old);
    struct itimerval once = {{0, 0}, {1, 0}}, off = {};
    rang = 0;
    setitimer(ITIMER_REAL, &once, nullptr);
    int rc = fcntl(fd, F_SETLKW, &l);
    int err = errno;
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    errno = err;
    return rc;
}

// ---- The change watch

// What is written to the log, and the log renamed or removed under its name.
static const uint32_t filemask =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// Files that appear, go or are written in a directory: a new log, BASE.cfg or BASE.lgc
// saved or put in place by a rename.
static const uint32_t dirmask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR | IN_MASK_ADD;

static int watchstart()
{
    return inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}
static int watchdir(int w, const char *dir)
{
    return inotify_add_watch(w, dir, dirmask);
}
static int watchfile(int w, const char *path)
{
    return inotify_add_watch(w, path, filemask);
}
static int unwatch(int w, int watch)
{
    return inotify_rm_watch(w, watch);
}

// ---- The command

// Quillon's environment without the variables of the same names as vars, then vars.
static std::vector<char *> environment(const std::vector<std::string> &vars)
{
    std::vector<char *> env;
    for (char **e = environ; *e; e++) {
        bool ours = false;
        for (const std::string &v : vars) {
            size_t eq = v.find('=') + 1;
            ours = ours || std::strncmp(*e, v.c_str(), eq) == 0;
        }
        if (!ours) env.push_back(*e);
    }
    for (const std::string &v : vars) env.push_back(const_cast<char *>(v.c_str()));
    env.push_back(nullptr);
    return env;
}

// A descriptor that becomes readable when the child ends, or -1 where the kernel has none:
// the wait then looks every millisecond.
static int pidfdof(pid_t pid)
{
#ifdef SYS_pidfd_open
    return (int)syscall(SYS_pidfd_open, pid, 0);
#else
    (void)pid;
    return -1;
#endif
}

// Every signal at its default action and none blocked (Quillon ignores SIGXFSZ and holds
// signals while it posts), those the C library keeps for itself included: it would leave them
// ignored in the child otherwise, and ignored they stay across the exec.
static int startcommand(const char *command, const std::vector<std::string> &vars, Command &c)
{
    c = {-1, -1};
    // A SIGCHLD ignored by whoever started Quillon would take the child's status away.
    std::signal(SIGCHLD, SIG_DFL);
    std::vector<char *> env = environment(vars);
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t at;
    int err = posix_spawn_file_actions_init(&fa);
    if (err) return err;
    err = posix_spawnattr_init(&at);
    if (err) {
        posix_spawn_file_actions_destroy(&fa);
        return err;
    }
    sigset_t all, none;
    std::memset(&all, 0xff, sizeof all);
    sigemptyset(&none);
    char sh[] = "sh", dashc[] = "-c";
    char *argv[] = {sh, dashc, const_cast<char *>(command), nullptr};
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
    pid_t pid = -1;
    if (!(err = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0)) &&
        !(err = posix_spawn_file_actions_adddup2(&fa, 2, 1)) &&
        !(err = posix_spawn_file_actions_addclosefrom_np(&fa, 3)) &&
        !(err = posix_spawnattr_setsigdefault(&at, &all)) &&
        !(err = posix_spawnattr_setsigmask(&at, &none)) &&
        !(err = posix_spawnattr_setpgroup(&at, 0)) && !(err = posix_spawnattr_setflags(&at, flags)))
        err = posix_spawn(&pid, "/bin/sh", &fa, &at, argv, env.data());
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    if (err) return err;
    c = {(int64_t)pid, pidfdof(pid)};
    return 0;
}

static int waitcommand(Command &c, int64_t until, CommandEnd &how)
{
    pid_t pid = (pid_t)c.id;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            how = {WIFEXITED(st), WIFEXITED(st) ? WEXITSTATUS(st) : 0,
                   WIFSIGNALED(st) ? WTERMSIG(st) : 0, ""};
            if (WIFSIGNALED(st)) how.signame = strsignal(WTERMSIG(st));
            if (c.wait >= 0) close((int)c.wait);
            c = {-1, -1};
            return command_ended;
        }
        if (r < 0 && errno != EINTR) {
            int err = errno;
            if (c.wait >= 0) close((int)c.wait);
            c.wait = -1;
            errno = err;
            return command_lost;
        }
        int64_t left = until - os.nowms();
        if (left <= 0) return command_running;
        if (c.wait >= 0) {
            struct pollfd p = {(int)c.wait, POLLIN, 0};
            poll(&p, 1, (int)(left < INT_MAX ? left : INT_MAX));
        } else {
            struct timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
        }
    }
}

static const char *endcommand(const Command &c, bool hard)
{
    kill(-(pid_t)c.id, hard ? SIGKILL : SIGTERM);
    return hard ? "SIGKILL" : "SIGTERM";
}

// ---- The stop request

static volatile sig_atomic_t asked;
// The ends of the pipe that wakes a wait; the handler writes to the second.
static volatile sig_atomic_t wakeread = -1, wakewrite = -1;

static void onstop(int sig)
{
    int saved = errno;
    asked = sig;
    // A full pipe already wakes the wait; the byte is only a wake-up.
    if (wakewrite >= 0) (void)!write(wakewrite, "", 1);
    errno = saved;
}

static void catchstop()
{
    int ends[2];
    if (wakeread < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeread = ends[0];
        wakewrite = ends[1];
    }
    struct sigaction sa = {};
    sa.sa_handler = onstop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

static const char *stopasked()
{
    int sig = asked;
    return sig == 0         ? nullptr
           : sig == SIGTERM ? "SIGTERM"
           : sig == SIGINT  ? "SIGINT"
           : sig == SIGHUP  ? "SIGHUP"
                            : "a signal";
}

static void waitchange(int w, int ms)
{
    struct pollfd p[2];
    nfds_t n = 0;
    if (wakeread >= 0) p[n++] = {wakeread, POLLIN, 0};
    if (w >= 0) p[n++] = {w, POLLIN, 0};
    poll(p, n, ms);
}

static void heardby(std::vector<int> &heard, int watch)
{
    for (int h : heard)
        if (h == watch) return;
    heard.push_back(watch);
}

static void watchheard(int w, std::vector<int> &heard)
{
    alignas(struct inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(w, buf, sizeof buf)) > 0)
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= n;) {
            struct inotify_event ev;
            std::memcpy(&ev, buf + at, sizeof ev);
            heardby(heard, ev.mask & IN_Q_OVERFLOW ? -1 : ev.wd);
            at += (ssize_t)(sizeof ev + ev.len);
        }
}

static sigset_t held; // the mask before holdstops

static void holdstops()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGTSTP}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &held);
}

static void letstops()
{
    sigprocmask(SIG_SETMASK, &held, nullptr);
}

// ---- The terminal

static const char *leaving = ""; // what giving the terminal back writes first
static struct termios saved;
static volatile sig_atomic_t rawon;
static int wakefd[2] = {-1, -1}; // a signal handler writes here to wake the key wait
static volatile sig_atomic_t resized, resumed;

// Messages to standard error while the screen is shown would land in the middle of it;
// they are kept in errlog and given out once the terminal is given back.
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
static void giveterminal()
{
    if (rawon && foreground()) {
        rawon = 0;
        ssize_t n = write(STDOUT_FILENO, leaving, std::strlen(leaving));
        (void)n; // nothing more can be done about a terminal that takes no output
        ttyset(TCSAFLUSH, &saved);
    }
    giveerr();
}

// Ctrl+C, SIGTERM and SIGHUP end the screens without saving, with the status a shell
// gives a program ended by that signal; SIGQUIT and SIGABRT end it as the signal does.
static void fatal(int sig)
{
    giveterminal();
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

static void onsuspend(int)
{
    int e = errno;
    giveterminal();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    errno = e;
}

static void oncont(int)
{
    int e = errno;
    signal(SIGTSTP, onsuspend);
    resumed = 1;
    wake();
    errno = e;
}

static int onsig(int sig, void (*fn)(int))
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    return sigaction(sig, &sa, nullptr);
}

static int nonblock(int fd)
{
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0) return -1;
    return fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

static bool isterminal(int stream)
{
    return isatty(stream);
}

static int startterminal(const char *leave)
{
    leaving = leave;
    struct termios now;
    if (ttyget(&now) != 0 || pipe(wakefd) != 0 || nonblock(wakefd[0]) != 0 ||
        nonblock(wakefd[1]) != 0)
        return -1;
    static const int fatals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
    for (int sig : fatals)
        if (onsig(sig, fatal) != 0) return -2;
    if (onsig(SIGWINCH, onwinch) != 0 || onsig(SIGTSTP, onsuspend) != 0 ||
        onsig(SIGCONT, oncont) != 0 || std::atexit(giveterminal) != 0)
        return -2;
    if (!errfile) errfile = std::tmpfile();
    errlog = errfile ? fileno(errfile) : -1; // without it messages go to the screen
    return 0;
}

// A process in the background is stopped by the terminal's SIGTTOU at its first tcsetattr
// until the shell brings it to the foreground, and carries on from there; the settings to
// give back are read only then, since until then the shell may have the terminal in a mode
// of its own.
static int rawterminal(bool flush)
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
    if (ttyset(flush ? TCSAFLUSH : TCSANOW, &t) != 0) return -1;
    rawon = 1;
    holderr();
    return 0;
}

static bool termsize(int &cols, int &rows)
{
    struct winsize w;
    int r;
    while ((r = ioctl(STDOUT_FILENO, TIOCGWINSZ, &w)) != 0 && errno == EINTR) {
    }
    if (r != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    cols = w.ws_col;
    rows = w.ws_row;
    return true;
}

static int termevents()
{
    int ev = 0;
    if (resumed) ev |= term_resumed;
    if (resized) ev |= term_resized;
    resumed = 0;
    resized = 0;
    return ev;
}

static int waitterminal(int ms)
{
    struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wakefd[0], POLLIN, 0}};
    int r = poll(p, 2, ms);
    if (r < 0) return errno == EINTR ? term_woken : -1;
    if (r == 0) return term_quiet;
    if (p[1].revents) {
        char b[64];
        while (read(wakefd[0], b, sizeof b) > 0) {
        }
    }
    return p[0].revents ? term_keys : term_woken;
}

static ptrdiff_t readterminal(void *buf, size_t n)
{
    return read(STDIN_FILENO, buf, n);
}

static ptrdiff_t writeterminal(const void *buf, size_t n)
{
    return write(STDOUT_FILENO, buf, n);
}

static void hangup()
{
    giveterminal();
    std::exit(128 + SIGHUP);
}

// ---- The clock, the locale, the user's folders

static int64_t nowms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int64_t walltime()
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static LocalTime localparts(int64_t ns)
{
    time_t now = (time_t)(ns / 1000000000);
    struct tm t;
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

static void sleepms(int ms)
{
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static bool widevectors()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#elif defined(__arm__)
    return (getauxval(AT_HWCAP) & (1ul << 12)) != 0; // HWCAP_NEON
#else
    return false;
#endif
}

static uint64_t unique()
{
    static uint64_t count;
    uint64_t r;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) == (ssize_t)sizeof r) return r;
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return ((uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec) * 0x9E3779B97F4A7C15u ^
           ((uint64_t)getpid() << 20) ^ ++count;
}

static long pagesize()
{
    return sysconf(_SC_PAGESIZE);
}

static std::string charset()
{
    const char *now = std::setlocale(LC_CTYPE, nullptr);
    std::string before = now ? now : "C";
    if (std::setlocale(LC_CTYPE, "")) {
        std::string set = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, before.c_str());
        return set;
    }
    const char *name = nullptr;
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (!name || !*name) name = std::getenv(var);
    return name && (strcasestr(name, "UTF-8") || strcasestr(name, "UTF8")) ? "UTF-8" : "";
}

static std::string homedir()
{
    const char *home = std::getenv("HOME");
    return home ? home : "";
}

static std::string settingsdir()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/quillon";
    return homedir() + "/.config/quillon";
}

// On Linux a drive letter names nothing of its own.
static bool unmappeddrive(int, std::string &)
{
    return false;
}

// A write past the file size limit fails with EFBIG where SIGXFSZ would end the run with
// the BBS's files half written. The standard streams are binary already.
static void startrun()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

// Every part of Quillon runs here.
static const char *notyet(int)
{
    return nullptr;
}

constexpr OsCalls osdefault = {
    .open = openfile,
    .close = close,
    .read = readfile,
    .pread = preadfile,
    .write = writefile,
    .pwrite = pwritefile,
    .seek = seekfile,
    .truncate = truncatefile,
    .datasync = datasynced,
    .sync = fsync,
    .syncdir = dirsynced,
    .fdinfo = fdinfo,
    .pathinfo = pathinfo,
    .linkinfo = linkinfo,
    .mayuse = mayuse,
    .rename = rename,
    .unlink = unlink,
    .takeattrs = takeattrs,
    .realpath = resolved,
    .listdir = listdir,
    .runlock = runlock,
    .arealock = arealock,
    .watchstart = watchstart,
    .watchdir = watchdir,
    .watchfile = watchfile,
    .unwatch = unwatch,
    .waitchange = waitchange,
    .watchheard = watchheard,
    .startcommand = startcommand,
    .waitcommand = waitcommand,
    .endcommand = endcommand,
    .catchstop = catchstop,
    .stopasked = stopasked,
    .holdstops = holdstops,
    .letstops = letstops,
    .isterminal = isterminal,
    .startterminal = startterminal,
    .rawterminal = rawterminal,
    .giveterminal = giveterminal,
    .termsize = termsize,
    .waitterminal = waitterminal,
    .readterminal = readterminal,
    .writeterminal = writeterminal,
    .termevents = termevents,
    .hangup = hangup,
    .nowms = nowms,
    .walltime = walltime,
    .localtime = localparts,
    .sleepms = sleepms,
    .widevectors = widevectors,
    .unique = unique,
    .pagesize = pagesize,
    .charset = charset,
    .settingsdir = settingsdir,
    .homedir = homedir,
    .unmappeddrive = unmappeddrive,
    .notyet = notyet,
    .startrun = startrun,
};

OsCalls os = osdefault;

void osreset()
{
    os = osdefault;
}
