#include "run/exec.h"

#include "base/clock.h"
#include "base/say.h"
#include "base/seams.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

enum { killgrace = 2000 }; // milliseconds between SIGTERM and SIGKILL

std::vector<std::string> matchvars(const RunConfig &cf, const Caller &c, const Match &m,
                                   const Posted &p)
{
    std::string line(m.sscan, m.sscanlen), messages;
    line.resize(std::strlen(line.c_str()));
    for (int i = 0; i < p.n; i++) messages += (i ? " " : "") + std::to_string(p.num[i]);
    return {
        "QUILLON_BASE=" + cf.names.base,
        std::string("QUILLON_LOG=") + cf.rs.log,
        std::string("QUILLON_SEARCH=") + cf.rs.ttscan,
        std::string("QUILLON_CALLER=") + m.uname,
        std::string("QUILLON_NAME=") + c.name,
        std::string("QUILLON_ALIAS=") + c.alias,
        std::string("QUILLON_DATE=") + m.date,
        std::string("QUILLON_TIME=") + m.time,
        "QUILLON_LINE=" + line,
        "QUILLON_AREA=" + std::to_string(cf.hs.cvrt),
        "QUILLON_MESSAGES=" + messages,
    };
}

// Printable ASCII as it is, every other byte as \xHH.
static std::string shown(const std::string &s)
{
    std::string out;
    char hex[8];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += (char)c;
            continue;
        }
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

void showcommand(const char *command, const std::vector<std::string> &vars)
{
    say("would run: %s\n", shown(command).c_str());
    for (const std::string &v : vars) say("%s\n", shown(v).c_str());
}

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

// Starts /bin/sh -c command: standard input from /dev/null, standard output onto standard
// error, no other descriptor of Quillon's (the lock on BASE.cfg among them), every signal
// at its default action and none blocked (Quillon ignores SIGXFSZ and holds signals while
// it posts), in a process group of its own. Gives 0 or the error number.
static int spawn(const char *command, char *const env[], pid_t &pid)
{
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t at;
    int err = posix_spawn_file_actions_init(&fa);
    if (err) return err;
    err = posix_spawnattr_init(&at);
    if (err) {
        posix_spawn_file_actions_destroy(&fa);
        return err;
    }
    // Every signal, those the C library keeps for itself included: it would leave them
    // ignored in the child otherwise, and ignored they stay across the exec.
    sigset_t all, none;
    std::memset(&all, 0xff, sizeof all);
    sigemptyset(&none);
    char sh[] = "sh", c[] = "-c";
    char *argv[] = {sh, c, const_cast<char *>(command), nullptr};
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
    if (!(err = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0)) &&
        !(err = posix_spawn_file_actions_adddup2(&fa, 2, 1)) &&
        !(err = posix_spawn_file_actions_addclosefrom_np(&fa, 3)) &&
        !(err = posix_spawnattr_setsigdefault(&at, &all)) &&
        !(err = posix_spawnattr_setsigmask(&at, &none)) &&
        !(err = posix_spawnattr_setpgroup(&at, 0)) && !(err = posix_spawnattr_setflags(&at, flags)))
        err = execio.spawn(&pid, "/bin/sh", &fa, &at, argv, env);
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    return err;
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

enum { child_ended, child_running, child_lost };

// Waits for the child until the monotonic clock reaches until: child_ended with its status
// in st, child_running when the time ran out, child_lost (errno set) when it cannot be
// waited for. A signal caught meanwhile (a stop asked) does not end the wait.
static int reap(pid_t pid, int pfd, long long until, int &st)
{
    for (;;) {
        pid_t r = execio.waitpid(pid, &st, WNOHANG);
        if (r == pid) return child_ended;
        if (r < 0 && errno != EINTR) return child_lost;
        long long left = until - nowms();
        if (left <= 0) return child_running;
        if (pfd >= 0) {
            struct pollfd p = {pfd, POLLIN, 0};
            poll(&p, 1, (int)(left < INT_MAX ? left : INT_MAX));
        } else {
            struct timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
        }
    }
}

static std::string endedhow(int st)
{
    if (WIFEXITED(st)) return "ended with status " + std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st))
        return "was ended by signal " + std::to_string(WTERMSIG(st)) + " (" +
               strsignal(WTERMSIG(st)) + ")";
    return "ended in an unknown way";
}

bool runcommand(const char *command, int timeout, const std::vector<std::string> &vars,
                std::string &why)
{
    // A SIGCHLD ignored by whoever started Quillon would take the child's status away.
    std::signal(SIGCHLD, SIG_DFL);
    // What Quillon printed goes out before what the command prints.
    std::fflush(stdout);
    std::vector<char *> env = environment(vars);
    pid_t pid;
    int err = spawn(command, env.data(), pid);
    if (err) {
        why = std::string("could not be started: ") + std::strerror(err);
        return false;
    }
    int pfd = pidfdof(pid), st = 0;
    int got = reap(pid, pfd, nowms() + timeout * 1000ll, st);
    const char *sent = nullptr;
    if (got == child_running) {
        kill(-pid, SIGTERM);
        sent = "SIGTERM";
        got = reap(pid, pfd, nowms() + killgrace, st);
    }
    if (got == child_running) {
        kill(-pid, SIGKILL);
        sent = "SIGKILL after SIGTERM";
        got = reap(pid, pfd, LLONG_MAX, st);
    }
    err = errno;
    if (pfd >= 0) close(pfd);
    if (sent) {
        why = "did not end within " + std::to_string(timeout) + " s; its process group was sent " +
              sent;
        return false;
    }
    if (got == child_lost) {
        why = std::string("could not be waited for: ") + std::strerror(err);
        return false;
    }
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return true;
    why = endedhow(st);
    return false;
}
