// followbench QUILLON BASE LOG MSGHDR MSGFAST SAMPLES [--poll | --exec | --users FILE]: with
// "QUILLON --follow BASE" running, appends matching lines to the BBS log LOG one at a time and
// measures for each the time from its last byte being written to its message being in the
// area (MSGHDR and MSGFAST.BBS grown by its header and index entry). With --exec the follow
// runs a command for each match that writes a byte into a FIFO beside LOG, and each sample
// ends when that byte can be read: the time from the line to the command's start. The
// settings of BASE must search for "Downloaded: QUILLON.ZIP" and post one message a match
// (mode "@"), the log's position taken (--mark) and John Smith be a caller. With --users,
// FILE (USERS.BBS) is written anew in place 100 ms before each line, as a BBS rewrites it at
// every call. Prints the median, lowest and highest.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

static double nowms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

static long long filesize(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? (long long)st.st_size : 0;
}

static void append(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::perror("followbench: writing the log");
            std::exit(1);
        }
        done += (size_t)n;
    }
}

// Waits until the FIFO holds a byte, and takes it. False after 10 s.
static bool waitstarted(int fifo)
{
    struct pollfd p = {fifo, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return false;
    char c;
    return read(fifo, &c, 1) == 1;
}

// Waits until both files have reached their sizes, woken by inotify on their directories
// and looking at least every millisecond. False after 10 s.
static bool waitposted(int ifd, const char *hdr, long long hdrwant, const char *fast,
                       long long fastwant)
{
    double until = nowms() + 10000;
    while (filesize(hdr) < hdrwant || filesize(fast) < fastwant) {
        if (nowms() > until) return false;
        struct pollfd p = {ifd, POLLIN, 0};
        if (poll(&p, 1, 1) > 0) {
            char buf[4096];
            while (read(ifd, buf, sizeof buf) > 0) {
            }
        }
    }
    return true;
}

static std::string dirof(const char *path)
{
    std::string s = path;
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash ? slash : 1);
}

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: followbench QUILLON BASE LOG MSGHDR MSGFAST SAMPLES [--poll "
                             "| --exec | --users FILE]\n");
        return 2;
    }
    const char *quillon = argv[1], *base = argv[2], *log = argv[3], *hdr = argv[4], *fast = argv[5];
    int samples = std::atoi(argv[6]);
    bool poll = argc > 7 && !std::strcmp(argv[7], "--poll");
    bool exec = argc > 7 && !std::strcmp(argv[7], "--exec");
    const char *users = argc > 8 && !std::strcmp(argv[7], "--users") ? argv[8] : nullptr;
    std::string userbytes;
    if (users) {
        FILE *u = std::fopen(users, "rb");
        if (!u) {
            std::perror(users);
            return 1;
        }
        char b[65536];
        for (size_t n; (n = std::fread(b, 1, sizeof b, u)) > 0;) userbytes.append(b, n);
        std::fclose(u);
    }

    std::vector<char *> args = {(char *)quillon, (char *)"--follow", (char *)base};
    if (poll) args.push_back((char *)"--poll");
    // Held open for reading and writing, the FIFO never blocks the command that opens it.
    std::string fifopath = dirof(log) + "/started.fifo", command = "printf x >" + fifopath;
    int fifo = -1;
    if (exec) {
        if (mkfifo(fifopath.c_str(), 0600) != 0 ||
            (fifo = open(fifopath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
            std::perror(fifopath.c_str());
            return 1;
        }
        args.push_back((char *)"--exec");
        args.push_back(command.data());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, quillon, &fa, nullptr, args.data(), environ) != 0) {
        std::perror("followbench: starting quillon");
        return 1;
    }

    int ifd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const char *f : {hdr, fast})
        inotify_add_watch(ifd, dirof(f).c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE);
    int lfd = open(log, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (lfd < 0) {
        std::perror(log);
        return 1;
    }
    const std::string call = "----------  28-Dec-26  Harbour Lights BBS, node 1\r\n"
                             "+ 20:00:00 User: John Smith at 9600 baud\r\n";
    const std::string line = "> 20:40:00 Downloaded: QUILLON.ZIP (17 KB)\r\n";
    std::mt19937 rng(17);
    // Gaps spread the lines over the once-a-second look of --poll, and a little apart with
    // inotify.
    std::uniform_int_distribution<int> gap(poll ? 0 : 20, poll ? 1000 : 80);
    std::vector<double> ms;
    // The first line, taken as the follow starts, is not counted.
    for (int i = 0; i <= samples; i++) {
        if (users && i > 0) {
            int ufd = open(users, O_WRONLY | O_CLOEXEC);
            if (ufd < 0) {
                std::perror(users);
                return 1;
            }
            append(ufd, userbytes);
            close(ufd);
            usleep(100000);
        }
        long long h = filesize(hdr), f = filesize(fast);
        append(lfd, (i == 0 ? call : "") + line.substr(0, line.size() - 1));
        append(lfd, "\n");
        double t0 = nowms();
        if (exec ? !waitstarted(fifo) : !waitposted(ifd, hdr, h + 186, fast, f + 8)) {
            std::fprintf(stderr, "followbench: no %s within 10 s of line %d\n",
                         exec ? "command" : "message", i);
            kill(pid, SIGKILL);
            return 1;
        }
        if (i > 0) ms.push_back(nowms() - t0);
        usleep((useconds_t)gap(rng) * 1000);
    }
    kill(pid, SIGTERM);
    int st;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        std::fprintf(stderr, "followbench: quillon --follow did not end with status 0\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    double median =
        ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("%zu samples: median %.1f ms (lowest %.1f, highest %.1f)\n", ms.size(), median,
                ms.front(), ms.back());
    return 0;
}
