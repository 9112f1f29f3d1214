// Faults around a scanner run, through the real binary: things that are not files where
// files should be, a full disk under BASE.log, and files that change size during the run.
#include "msgarea.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <termios.h>

static const std::string log1 =
    "---------- 14-Dec-26\n+ 18:02 User: John Smith at 2400\n+ 18:05 Paged Sysop\n";
static const std::string log2 =
    log1 + "---------- 15-Dec-26\n+ 09:00 User: Anna Berg\n+ 09:01 Paged Sysop\n";

// The run under a time limit: one that waits forever ends with status 124.
static runresult runbounded(const minibbs &b)
{
    return runcmd(b.d.path, "XDG_CONFIG_HOME=cfg timeout 20 " QUILLON_SH " q");
}

// A pseudo-terminal kept open by the test; reading its other side would wait for typing.
struct terminal {
    int master = -1;
    std::string slave;
    terminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~terminal()
    {
        if (master >= 0) close(master);
    }
};

TEST(faults, what_is_not_a_file_is_refused_at_once)
{
    enum kind { fifo, tty, unreadable };
    struct {
        const char *file;
        std::string out; // the end of the screen output
        std::vector<kind> kinds;
    } cases[] = {
        {"q.cfg", "Error opening q.cfg\n\r", {fifo, tty, unreadable}},
        {"bbs/config.ezy", "Error Opening BBS\\config.ezy\n\r", {fifo, tty, unreadable}},
        {"bbs/constant.ezy", "Error Opening BBS\\constant.ezy\n\r", {fifo, tty, unreadable}},
        {"q.lgc", "Error Opening q.lgc\n\r", {fifo, tty, unreadable}},
        {"bbs/users.bbs", "Error Opening BBS\\USERS.BBS\n\r", {fifo, tty, unreadable}},
        {"bbs/bbs.log", "Error Opening BBS\\BBS.LOG\n\r", {fifo, tty, unreadable}},
        {"q.log", "Error Opening q.log\n\r", {fifo, unreadable}},
        {hdrpath, "Error Opening BBS\\MSG\\AREA1\\MSGH042.BBS\n", {fifo, unreadable}},
        {txtpath, "Error Opening BBS\\MSG\\AREA1\\MSGT042.BBS\n", {fifo, unreadable}},
        {fstpath, "Error Opening BBS\\MSG\\MSGFAST.BBS\n", {fifo, unreadable}},
    };
    for (auto &c : cases)
        for (kind k : c.kinds) {
            const char *what = k == fifo ? " as a FIFO" : k == tty ? " as a terminal" : " mode 000";
            if (k == unreadable && geteuid() == 0) continue; // root reads it all the same
            minibbs b(log1, "Paged Sysop", "&");
            emptyarea(b);
            putfile(b.d / "q.log", "");
            std::remove((b.d / c.file).c_str());
            terminal t;
            if (k == fifo) {
                ASSERT_EQ(mkfifo((b.d / c.file).c_str(), 0666), 0);
            }
            if (k == tty) {
                ASSERT_EQ(symlink(t.slave.c_str(), (b.d / c.file).c_str()), 0);
            }
            if (k == unreadable) {
                putfile(b.d / c.file, "");
                chmod((b.d / c.file).c_str(), 0);
            }
            runresult r = runbounded(b);
            EXPECT_EQ(r.status, 1) << c.file << what;
            EXPECT_TRUE(r.out.ends_with(c.out)) << c.file << what << "\n" << r.out;
            for (const char *p : {hdrpath, txtpath, fstpath})
                if (p != std::string(c.file)) {
                    EXPECT_EQ(getfile(b.d / p), "") << c.file << what;
                }
        }
}

TEST(faults, the_cause_goes_to_standard_error)
{
    struct {
        const char *file;
        int kind; // 0 missing, 1 a directory, 2 a FIFO, 3 a terminal
        std::string err;
    } cases[] = {
        {"bbs/users.bbs", 0,
         "quillon: BBS\\USERS.BBS (bbs/USERS.BBS): No such file or directory\n"},
        {"q.lgc", 1, "quillon: q.lgc: Is a directory\n"},
        {"bbs/bbs.log", 2, "quillon: BBS\\BBS.LOG (bbs/bbs.log): a FIFO, not a file\n"},
        {"bbs/constant.ezy", 3,
         "quillon: BBS\\constant.ezy (bbs/constant.ezy): a device, not a file\n"},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop", "!");
        terminal t;
        std::remove((b.d / c.file).c_str());
        int made = c.kind == 1   ? mkdir((b.d / c.file).c_str(), 0777)
                   : c.kind == 2 ? mkfifo((b.d / c.file).c_str(), 0666)
                   : c.kind == 3 ? symlink(t.slave.c_str(), (b.d / c.file).c_str())
                                 : 0;
        ASSERT_EQ(made, 0) << c.file;
        runresult r = runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg timeout 20 " QUILLON_SH
                                       " q 2>err.txt >/dev/null; }");
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(getfile(b.d / "err.txt"), c.err) << c.file;
    }
}

TEST(faults, devices_that_are_written)
{
    // /dev/null takes BASE.log away on purpose; the run goes on and posts.
    minibbs b(log1, "Paged Sysop", "@");
    ASSERT_EQ(symlink("/dev/null", (b.d / "q.log").c_str()), 0);
    runresult r = runbounded(b);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(names(b), std::vector<std::string>({"Sam Sysop <- John Smith"}));

    // A link to a device is followed for the message base files too.
    minibbs t(log1, "Paged Sysop", "&");
    emptyarea(t);
    std::remove((t.d / txtpath).c_str());
    ASSERT_EQ(symlink("/dev/null", (t.d / txtpath).c_str()), 0);
    r = runbounded(t);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(names(t),
              std::vector<std::string>({"Sam Sysop <- John Smith", "John Smith <- Sam Sysop"}));
}

// A file the run writes that is a symbolic link is refused before anything is written: the
// link's target keeps its bytes, a dangling link's target is not created.
TEST(faults, written_files_are_not_reached_through_links)
{
    struct {
        const char *file, *dos, *lineend;
    } files[] = {
        {"q.log", "q.log", "\n\r"},
        {hdrpath, "BBS\\MSG\\AREA1\\MSGH042.BBS", "\n"},
        {txtpath, "BBS\\MSG\\AREA1\\MSGT042.BBS", "\n"},
        {fstpath, "BBS\\MSG\\MSGFAST.BBS", "\n"},
    };
    for (auto &f : files)
        for (const char *mode : {"@", "&"})
            for (bool dangling : {false, true}) {
                std::string what =
                    std::string(f.file) + " mode " + mode + (dangling ? " dangling" : " to a file");
                minibbs b(log1, "Paged Sysop", mode);
                emptyarea(b);
                std::remove((b.d / f.file).c_str());
                if (!dangling) putfile(b.d / "other", "another file");
                ASSERT_EQ(symlink((b.d / "other").c_str(), (b.d / f.file).c_str()), 0);
                runresult r = runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg timeout 20 " QUILLON_SH
                                               " q 2>err.txt; }");
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_TRUE(r.out.ends_with("Error Opening " + std::string(f.dos) + f.lineend))
                    << what << "\n"
                    << r.out;
                // An area file fails in the scan, whose tally follows.
                std::string tally = f.file == std::string("q.log")
                                        ? ""
                                        : "quillon: 1 match: 1 reported, 0 messages posted into "
                                          "area 42\n";
                EXPECT_EQ(getfile(b.d / "err.txt"),
                          "quillon: " + std::string(f.dos) +
                              " is a symbolic link; Quillon does not write through links\n" + tally)
                    << what;
                EXPECT_EQ(getfile(b.d / "other"), dangling ? "<missing>" : "another file") << what;
                for (const char *p : {hdrpath, txtpath, fstpath})
                    if (p != std::string(f.file)) {
                        EXPECT_EQ(getfile(b.d / p), "") << what << ": " << p;
                    }
            }
}

TEST(faults, the_screen_cannot_be_written)
{
    minibbs b(log1, "Paged Sysop", "@");
    runresult r =
        runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg " QUILLON_SH " q 2>err.txt >/dev/full; }");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(getfile(b.d / "err.txt"), "quillon: 1 match: 1 reported, 1 message posted into area "
                                        "42\nquillon: the screen output could not be written\n");
    EXPECT_EQ(names(b).size(), 1u) << "the messages are posted all the same";
}

TEST(faults, b_log_on_a_full_disk)
{
    struct {
        const char *logf;
        int status;
        std::string out; // the end of the screen output
        size_t posted;
    } cases[] = {
        {"Y", 1,
         "John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:05\n\rError Writing q.log\n\r", 0},
        {"N", 0, "BBS main node number: 2:250/17.0\n", 2},
    };
    for (auto &c : cases) {
        minibbs b(log2, "Paged Sysop", "@", {{"John Smith", ""}, {"Anna Berg", ""}});
        b.settings({"BBS\\BBS.LOG", "BBS\\", "42", c.logf, "@", "N", "N", "Paged Sysop"});
        ASSERT_EQ(symlink("/dev/full", (b.d / "q.log").c_str()), 0);
        std::string err;
        runresult r = b.runerr(err);
        EXPECT_EQ(r.status, c.status) << c.logf;
        EXPECT_EQ(untallied(err), c.status ? "quillon: q.log: No space left on device\n" : "")
            << c.logf;
        EXPECT_TRUE(r.out.ends_with(c.out)) << c.logf << "\n" << r.out;
        EXPECT_EQ(names(b).size(), c.posted) << c.logf;
        if (c.posted == 0) {
            EXPECT_FALSE(fileexists(b.d / hdrpath)) << "nothing posted for the match";
        }
    }
}

// BASE.log on a disk that fills in the middle of the second match's report line.
struct bloglimit : ::testing::Test {
    minibbs b{log2, "Paged Sysop", "@", {{"John Smith", ""}, {"Anna Berg", ""}}};
    std::string first = "John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:05\r\n"
                        "+ 18:05 Paged Sysop      \r\n";
    std::string earlier = std::string(2048 - first.size() - 30, 'e');
    runresult r;
    void SetUp() override
    {
        putfile(b.d / "q.log", earlier);
        r = runcmd(b.d.path, "{ bash -c 'ulimit -f 2 && exec " QUILLON_EMULATOR " \"" QUILLON_BIN
                             "\" q' 2>err.txt; }");
    }
};

TEST_F(bloglimit, the_match_is_not_posted_and_earlier_ones_stay)
{
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Error Writing q.log\n\r")) << r.out;
    EXPECT_EQ(untallied(getfile(b.d / "err.txt")), "quillon: q.log: File too large\n");
    EXPECT_EQ(names(b), std::vector<std::string>({"Sam Sysop <- John Smith"}));
    EXPECT_EQ(getfile(b.d / "q.log").substr(0, earlier.size() + first.size()), earlier + first);
}

// A report line that the disk cut short is taken out of BASE.log again.
TEST_F(bloglimit, the_cut_line_goes)
{
    EXPECT_BYTES(first, getfile(b.d / "q.log").substr(earlier.size()));
}

// The BBS log is BASE.log itself: every report would make the log longer while it is
// scanned, and the next run would match the reports. The run is refused and the log kept.
TEST(faults, a_log_that_would_grow_while_it_is_scanned)
{
    std::string log;
    for (char c : log2) log += c == '\n' ? std::string("\r\n") : std::string(1, c);
    minibbs b("", "Paged Sysop", "!", {{"John Smith", ""}, {"Anna Berg", ""}});
    putfile(b.d / "q.log", log);
    b.settings({"Q.LOG", "BBS\\", "42", "Y", "!", "N", "N", "Paged Sysop"});
    runresult r = runbounded(b);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error in q.cfg: q.log would be written into Q.LOG\n\r");
    EXPECT_BYTES(log, getfile(b.d / "q.log"));
}

// Starts the run in the background, its screen output and errors going to out.txt.
static pid_t startrun(const minibbs &b)
{
    pid_t pid = fork();
    if (pid == 0) {
        int out = open((b.d / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(b.d.path.c_str()) != 0)
            _exit(126);
        // A group of its own, parented from outside it: the job-control signals then stop
        // the run wherever the test itself runs.
        setpgid(0, 0);
        setenv("XDG_CONFIG_HOME", "cfg", 1);
        execbuilt(QUILLON_BIN, {"q"});
    }
    return pid;
}

// Waits for the run's end: its wait status, or -1 when it does not end in time.
static int endrun(pid_t &pid)
{
    int st = -1;
    if (pid > 0 && waitfor([&] { return waitpid(pid, &st, WNOHANG) == pid; })) pid = -1;
    return pid == -1 ? st : -1;
}

static void killrun(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A run held at its first posting: the test holds the lock that every run takes on
// MSGFAST.BBS for one message, so the run waits there after reporting its first match.
struct heldrun {
    int lockfd = -1;
    pid_t pid = -1;
    explicit heldrun(const minibbs &b)
    {
        lockfd = open((b.d / fstpath).c_str(), O_RDWR | O_CLOEXEC);
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (lockfd >= 0 && fcntl(lockfd, F_SETLK, &l) == 0) pid = startrun(b);
    }
    // Waits until BASE.log holds the first report, that is until the run is at the lock.
    bool atlock(const minibbs &b) const
    {
        return pid > 0 && waitfor([&] {
                   return getfile(b.d / "q.log").find(" matched ") != std::string::npos;
               });
    }
    // Lets the run go on and waits for its end: its exit status, or -1.
    int finish()
    {
        if (lockfd >= 0) close(lockfd);
        lockfd = -1;
        int st = endrun(pid);
        return st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    ~heldrun()
    {
        if (lockfd >= 0) close(lockfd);
        killrun(pid);
    }
};

static void cut(const std::string &path, size_t size)
{
    ASSERT_EQ(truncate(path.c_str(), (off_t)size), 0) << path;
}

static void append(const std::string &path, const std::string &more)
{
    putfile(path, getfile(path) + more);
}

// The files changed while the run waits at its first match: the log is read on as it is
// now, USERS.BBS as it was taken at the first match (a change counts from the next run on),
// except that a caller it does not hold is looked for again in the changed file.
TEST(faults, files_that_change_size_between_matches)
{
    std::string filler;
    while (filler.size() < (8 << 20)) filler += "+ 18:06 Read a message in area 3\n";
    struct {
        const char *name;
        std::string log;
        std::vector<std::pair<std::string, std::string>> users;
        void (*change)(const minibbs &b);
        std::vector<std::string> posted;
    } cases[] = {
        {"the user file emptied",
         log2,
         {{"John Smith", ""}, {"Anna Berg", ""}},
         [](const minibbs &b) { cut(b.d / "bbs/users.bbs", 0); },
         {"Sam Sysop <- John Smith", "Sam Sysop <- Anna Berg"}},
        {"the user file cut inside a name",
         log2,
         {{"John Smith", ""}, {"Anna Berg", ""}},
         [](const minibbs &b) { cut(b.d / "bbs/users.bbs", 128 + 6); },
         {"Sam Sysop <- John Smith", "Sam Sysop <- Anna Berg"}},
        {"a user added",
         log2,
         {{"John Smith", ""}},
         [](const minibbs &b) { append(b.d / "bbs/users.bbs", userrec("Anna Berg", "")); },
         {"Sam Sysop <- John Smith", "Sam Sysop <- Anna Berg"}},
        {"the log grows",
         log2,
         {{"John Smith", ""}, {"Anna Berg", ""}},
         [](const minibbs &b) { append(b.d / "bbs/bbs.log", log1); },
         {"Sam Sysop <- John Smith", "Sam Sysop <- Anna Berg"}},
        {"the log cut after its first section",
         log1 + filler + log2,
         {{"John Smith", ""}, {"Anna Berg", ""}},
         [](const minibbs &b) { cut(b.d / "bbs/bbs.log", log1.size()); },
         {"Sam Sysop <- John Smith"}},
    };
    for (auto &c : cases) {
        minibbs b(c.log, "Paged Sysop", "@", c.users);
        emptyarea(b);
        heldrun run(b);
        ASSERT_TRUE(run.atlock(b)) << c.name << ": no first report";
        c.change(b);
        EXPECT_EQ(run.finish(), 0) << c.name << "\n" << getfile(b.d / "out.txt");
        EXPECT_EQ(names(b), c.posted) << c.name;
        EXPECT_EQ(listarea(b), 0) << c.name;
    }
}

// The text file is a terminal nobody reads, so the run stops inside the append of its
// first message; a signal sent then takes effect only once that message is complete and
// its files closed: SIGTERM ends the run, SIGTSTP stops it without the lock held, and the
// stopped run goes on when continued.
TEST(faults, a_signal_waits_for_the_message_being_appended)
{
    for (int sig : {SIGTERM, SIGTSTP}) {
        std::string name = strsignal(sig);
        minibbs b(log1, "Paged Sysop", "&");
        b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "N", "&", "N", "N", "Paged Sysop"});
        emptyarea(b);
        terminal t;
        std::remove((b.d / txtpath).c_str());
        ASSERT_EQ(symlink(t.slave.c_str(), (b.d / txtpath).c_str()), 0);
        int s = open(t.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        struct termios raw;
        ASSERT_TRUE(s >= 0 && tcgetattr(s, &raw) == 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(s, TCSANOW, &raw), 0);
        // Full once writes have found no room for a while (ten polls, 50 ms): the kernel moves
        // queued bytes on to the reading side by itself until that side is full too.
        std::string block(4096, 'x');
        size_t queued = 0;
        int still = 0;
        ASSERT_TRUE(waitfor([&] {
            size_t got = 0;
            for (ssize_t n; (n = write(s, block.data(), block.size())) > 0;) got += (size_t)n;
            queued += got;
            still = got ? 0 : still + 1;
            return still == 10;
        }));

        ASSERT_EQ(fcntl(t.master, F_SETFL, O_NONBLOCK), 0);
        pid_t pid = startrun(b);
        std::string syscall = "/proc/" + std::to_string(pid) + "/syscall";
        ASSERT_TRUE(
            waitfor([&] { return getfile(syscall).starts_with("1 ") || kill(pid, 0) != 0; }) &&
            getfile(syscall).starts_with("1 "))
            << name << ": the run never waited in a write: " << getfile(syscall);
        kill(pid, sig);
        std::string drained;
        int st = 0;
        // Drains the terminal until the run has ended or stopped.
        auto drain = [&] {
            return waitfor([&] {
                char buf[65536];
                ssize_t n;
                while ((n = read(t.master, buf, sizeof buf)) > 0) drained.append(buf, (size_t)n);
                return waitpid(pid, &st, WNOHANG | WUNTRACED) == pid;
            });
        };
        ASSERT_TRUE(drain()) << name;
        EXPECT_EQ(drained.size(), queued + 16 + 45 + 1) << name << ": the whole text record";
        EXPECT_EQ(names(b), std::vector<std::string>({"Sam Sysop <- John Smith"})) << name;
        EXPECT_EQ(getfile(b.d / fstpath).size(), 8u) << name << ": the first message only";
        if (sig == SIGTERM) {
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << "the signal took effect";
            pid = -1;
        } else {
            EXPECT_TRUE(WIFSTOPPED(st) && WSTOPSIG(st) == SIGTSTP) << "the run stopped";
            int fd = open((b.d / fstpath).c_str(), O_RDWR | O_CLOEXEC);
            struct flock l = {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            EXPECT_TRUE(fd >= 0 && fcntl(fd, F_GETLK, &l) == 0 && l.l_type == F_UNLCK)
                << "a stopped run holds no lock";
            if (fd >= 0) close(fd);
            kill(pid, SIGCONT);
            ASSERT_TRUE(drain()) << name;
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the continued run ends well";
            pid = -1;
            EXPECT_EQ(drained.size(), queued + 2 * 62) << name;
            EXPECT_EQ(names(b), std::vector<std::string>(
                                    {"Sam Sysop <- John Smith", "John Smith <- Sam Sysop"}));
        }
        close(s);
        killrun(pid);
    }
}

// A run that finds the lock held says so on standard error once it has waited a second.
// (That it says so once however long it waits: seams.a_long_wait_for_the_area_lock_is_said_once.)
TEST(faults, waiting_for_the_lock_says_so)
{
    minibbs b(log2, "Paged Sysop", "@", {{"John Smith", ""}, {"Anna Berg", ""}});
    emptyarea(b);
    const std::string said = "quillon: waiting for the lock on BBS\\MSG\\MSGFAST.BBS, held by "
                             "another program\n";
    auto start = std::chrono::steady_clock::now();
    heldrun run(b);
    ASSERT_TRUE(run.atlock(b));
    ASSERT_TRUE(waitfor([&] { return getfile(b.d / "out.txt").find(said) != std::string::npos; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.finish(), 0);
    std::string out = getfile(b.d / "out.txt");
    EXPECT_EQ(out.find(said), out.rfind(said)) << out;
    EXPECT_EQ(names(b),
              std::vector<std::string>({"Sam Sysop <- John Smith", "Sam Sysop <- Anna Berg"}));
}
