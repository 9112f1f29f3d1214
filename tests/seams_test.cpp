// Failures of the host that a test cannot bring about from outside, made through the
// calls of the platform table (os/os.h) set in an in-process run: inotify that cannot be
// had, a read of the BBS log that fails, a file system that refuses locks, a command of
// --exec that cannot be started or waited for, a stop that comes while the area's lock is
// waited for.
#include "bbs/msgtext.h"
#include "bbs/records.h"
#include "bgrun.h"
#include "calls.h"
#include "modes/watch.h"
#include "msgarea.h"
#include "msgbase/post.h"
#include "os/os.h"
#include "pos/lock.h"

#include "dos/dfile.h"
#include "lookup/userindex.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

static int failerr; // the errno the seam's failure gives

static int noinotify()
{
    errno = failerr;
    return -1;
}

// Without inotify the follow only looks, and still posts what the log gains. (It looks
// every 20 ms here, once a second in a run.)
TEST(seams, a_follow_without_inotify)
{
    for (int err : {EMFILE, ENOSYS}) {
        minibbs b(call1, "Paged Sysop", "@");
        bgrun q(b, "--follow --from-start q", [err] {
            failerr = err;
            os.watchstart = noinotify;
            lookms = 20;
        });
        ASSERT_TRUE(waitfor([&] { return messages(b) == 1; })) << q.err();
        append(b, "+ 18:02 Paged Sysop\n");
        ASSERT_TRUE(waitfor([&] { return messages(b) == 2; })) << q.err();
        EXPECT_EQ(q.stop(), 0) << q.err();
        EXPECT_EQ(count(q.out(), " matched \"Paged Sysop\""), 2u) << q.out();
        std::string said = std::string("quillon: inotify cannot be had (") + std::strerror(err) +
                           "); the files are looked at once a second\n";
        EXPECT_EQ(count(q.err(), said), 1u) << q.err();
    }
}

// What the fake reads fail: the BBS log's bytes from failat on, read by read or by pread.
static off_t failat;
static bool readfails, preadfails;

static bool islog(int fd)
{
    return named(fd, "/bbs.log");
}

static ptrdiff_t badread(int fd, void *buf, size_t n)
{
    if (readfails && islog(fd) && lseek(fd, 0, SEEK_CUR) + (off_t)n > failat) {
        errno = EIO;
        return -1;
    }
    return read(fd, buf, n);
}

static ptrdiff_t badpread(int fd, void *buf, size_t n, int64_t at)
{
    if (preadfails && islog(fd) && at + (off_t)n > failat) {
        errno = EIO;
        return -1;
    }
    return pread(fd, buf, n, at);
}

// A read of the BBS log that fails after it was opened ends the run with "Error Reading";
// what was not handled is not lost: a --new run after it takes the rest, nothing twice.
TEST(seams, a_read_of_the_log_fails)
{
    // Two matches a stretch apart: the first read of the scan gives the first one.
    std::string log = call1 + "+ 18:02 " + std::string(60, 'x') + "\n";
    while (log.size() < 200000) log += "+ 18:03 Downloaded " + std::to_string(log.size()) + "\n";
    log += "+ 18:09 Paged Sysop\n";
    struct {
        const char *name, *args;
        bool read, pread;
        off_t at;
        size_t posted; // messages posted before the failure
        bool posfile;  // q.pos is there after it
    } cases[] = {
        {"a run, the log's first read", "q", true, false, 0, 0, false},
        {"a run, a later read", "q", true, false, 131072, 1, false},
        {"--new, the search for the last line", "--new --from-start q", false, true, 0, 0, true},
        {"--new, a later read", "--new --from-start q", true, false, 131072, 1, true},
        {"--mark, the search for the last line", "--mark q", false, true, 0, 0, false},
    };
    for (auto &c : cases) {
        minibbs b(log, "Paged Sysop", "@");
        bgrun q(b, c.args, [&c] {
            os.read = badread;
            os.pread = badpread;
            readfails = c.read;
            preadfails = c.pread;
            failat = c.at;
        });
        EXPECT_EQ(q.ended(), 1) << c.name;
        EXPECT_TRUE(q.out().ends_with("Error Reading BBS\\BBS.LOG\n\r")) << c.name << q.out();
        EXPECT_EQ(count(q.err(), "quillon: BBS\\BBS.LOG: Input/output error\n"), 1u)
            << c.name << q.err();
        EXPECT_EQ(messages(b), c.posted) << c.name;
        EXPECT_EQ(fileexists(b.d / "q.pos"), c.posfile) << c.name;
        if (!c.posfile) continue;
        runresult r = b.run("--new q");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(messages(b), 2u) << c.name << ": the rest taken, nothing twice";
        EXPECT_EQ(count(q.out() + r.out, " matched \"Paged Sysop\""), 2u) << c.name;
    }
}

static int shortpreads; // preads of the log's unfinished line that give errno (or 0 bytes: 0)
static int shortpread;  // that errno

static ptrdiff_t cutpread(int fd, void *buf, size_t n, int64_t at)
{
    if (!islog(fd) || at < failat || shortpreads == 0) return pread(fd, buf, n, at);
    shortpreads--;
    if (shortpread == 0) return 0;
    errno = shortpread;
    return -1;
}

// The search of a log's unfinished line for a byte 26: an interrupted read is read again; a
// log cut since it was measured is a failed read that says so.
TEST(seams, the_unfinished_line_cannot_be_read_whole)
{
    std::string log = call1 + "+ 18:09 Paged Sys"; // the last line not finished yet
    off_t unfinished = (off_t)log.rfind('\n') + 1;
    for (int err : {EINTR, 0}) {
        minibbs b(log, "Paged Sysop", "@");
        bgrun q(b, "--mark q", [unfinished, err] {
            os.pread = cutpread;
            failat = unfinished;
            shortpreads = 1;
            shortpread = err;
        });
        if (err == EINTR) {
            EXPECT_EQ(q.ended(), 0) << q.err();
            EXPECT_NE(q.out().find("at offset " + std::to_string(unfinished)), std::string::npos)
                << q.out();
            continue;
        }
        EXPECT_EQ(q.ended(), 1) << q.err();
        EXPECT_TRUE(q.out().ends_with("Error Reading BBS\\BBS.LOG\n\r")) << q.out();
        EXPECT_EQ(count(q.err(), "quillon: BBS\\BBS.LOG: No data available\n"), 1u) << q.err();
    }
}

// A read that fails while the log's identity is checked is a failed read, not another log:
// the position stays, and the next run takes only what the log gained, nothing twice.
TEST(seams, the_identity_check_cannot_read_the_log)
{
    minibbs b(call1, "Paged Sysop", "@");
    ASSERT_EQ(b.run("--new --from-start q").status, 0);
    ASSERT_EQ(messages(b), 1u);
    std::string pos = getfile(b.d / "q.pos");
    append(b, "+ 18:02 Paged Sysop\n");
    bgrun q(b, "--new q", [] {
        os.read = badread;
        os.pread = badpread;
        readfails = false;
        preadfails = true;
        failat = 0;
    });
    EXPECT_EQ(q.ended(), 1);
    EXPECT_TRUE(q.out().ends_with("Error Reading BBS\\BBS.LOG\n\r")) << q.out();
    EXPECT_EQ(count(q.err(), "quillon: BBS\\BBS.LOG: Input/output error\n"), 1u) << q.err();
    EXPECT_EQ(messages(b), 1u);
    EXPECT_EQ(getfile(b.d / "q.pos"), pos);
    runresult r = b.run("--new q");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(messages(b), 2u) << "the new line taken, the old one not again";
}

static int nolock(int)
{
    errno = failerr;
    return -1;
}

// Where BASE.cfg cannot be locked the run works without the lock, and says so: two runs of
// a base may then overlap, never unannounced.
TEST(seams, a_file_system_that_refuses_locks)
{
    struct {
        const char *args;
        int err;
    } cases[] = {
        {"--new --from-start q", ENOLCK},
        {"--mark q", EOPNOTSUPP},
        {"--follow --from-start q", ENOLCK},
        {"--follow --from-start q --poll", ENOSYS},
    };
    for (auto &c : cases) {
        std::string name = std::string(c.args) + ", " + std::strerror(c.err);
        minibbs b(call1, "Paged Sysop", "@");
        bgrun q(b, c.args, [&c] {
            failerr = c.err;
            os.runlock = nolock;
            lookms = 20;
        });
        bool mark = std::string(c.args) == "--mark q";
        if (std::string(c.args).starts_with("--follow")) {
            ASSERT_TRUE(waitfor([&] { return messages(b) == 1; })) << name << q.err();
            append(b, "+ 18:02 Paged Sysop\n");
            ASSERT_TRUE(waitfor([&] { return messages(b) == 2; })) << name << q.err();
            EXPECT_EQ(q.stop(), 0) << name << q.err();
        } else {
            EXPECT_EQ(q.ended(), 0) << name << q.err();
            EXPECT_EQ(messages(b), mark ? 0u : 1u) << name;
        }
        std::string said = std::string("quillon: q.cfg cannot be locked (") + std::strerror(c.err) +
                           "); going on without the lock\n";
        EXPECT_EQ(count(q.err(), said), 1u) << name << q.err();
        EXPECT_TRUE(fileexists(b.d / "q.pos")) << name;
        // The position it kept holds: a --new run after it posts nothing again.
        size_t before = messages(b);
        EXPECT_EQ(b.run("--new q").status, 0) << name;
        EXPECT_EQ(messages(b), before) << name;
    }
}

static int nospawn(const char *, const std::vector<std::string> &, Command &)
{
    return failerr;
}

static int nowait(Command &, int64_t, CommandEnd &)
{
    errno = failerr;
    return command_lost;
}

// A command that cannot be started or waited for is told, naming the match, and the run
// goes on: every match posted, each told once, the position kept after them.
TEST(seams, a_command_that_cannot_be_started_or_waited_for)
{
    struct {
        bool start;
        int err;
        const char *why;
    } cases[] = {
        {true, EAGAIN, "could not be started: "},
        {true, ENOENT, "could not be started: "},
        {false, ECHILD, "could not be waited for: "},
    };
    for (auto &c : cases) {
        std::string name = std::string(c.why) + std::strerror(c.err);
        minibbs b(call1 + "+ 18:02 Paged Sysop\n", "Paged Sysop", "@");
        bgrun q(b, "--new --from-start --exec true q", [&c] {
            failerr = c.err;
            if (c.start)
                os.startcommand = nospawn;
            else
                os.waitcommand = nowait;
        });
        EXPECT_EQ(q.ended(), 0) << name << q.err();
        EXPECT_EQ(messages(b), 2u) << name;
        for (const char *t : {"18:01", "18:02"}) {
            std::string said = std::string("quillon: the command for the match of John Smith at ") +
                               t + " on 14-Dec-26 " + c.why + std::strerror(c.err) + "\n";
            EXPECT_EQ(count(q.err(), said), 1u) << name << q.err();
        }
        EXPECT_EQ(b.run("--new q").status, 0) << name;
        EXPECT_EQ(messages(b), 2u) << name;
    }
}

// What the fake reads of the files other than the log fail, with failerr: every read and
// look at the size of the file whose path ends in failfile, from the first on or (lateonly)
// once BASE.log holds a report.
static const char *failfile;
static bool lateonly;

static bool failing(int fd)
{
    struct stat st;
    bool late = stat("q.log", &st) == 0 && st.st_size > 0;
    if (!failfile || !named(fd, failfile) || (lateonly && !late)) return false;
    errno = failerr;
    return true;
}

static ptrdiff_t failread(int fd, void *buf, size_t n)
{
    return failing(fd) ? -1 : read(fd, buf, n);
}
static ptrdiff_t failpread(int fd, void *buf, size_t n, int64_t at)
{
    return failing(fd) ? -1 : pread(fd, buf, n, at);
}
static int failfstat(int fd, FileInfo &fi)
{
    return failing(fd) ? -1 : osdefault.fdinfo(fd, fi);
}

// A read of a file other than the log that fails after it was opened ends the run with
// "Error Reading" naming it, and its cause: nothing is posted from what it would have given
// (a cut text, empty directories that put the area elsewhere, a caller taken for unknown),
// and the position stays before the match at hand, so that a --new run after it takes the
// rest, nothing twice.
TEST(seams, a_read_of_another_file_fails)
{
    const std::string log = call1 + "+ 18:02 Paged Sysop\n";
    struct {
        const char *name, *args, *file;
        bool fstat, late;
        int err;
        std::string out; // the file as the run names it
        size_t posted;   // messages posted before the failure
    } cases[] = {
        {"USERS.BBS, the first match", "q", "/users.bbs", false, false, EIO, "BBS\\USERS.BBS", 0},
        // USERS.BBS is taken once for the run, at its first match: a later one reads nothing.
        {"USERS.BBS's size, the first match", "q", "/users.bbs", true, false, EOVERFLOW,
         "BBS\\USERS.BBS", 0},
        {"BASE.lgc", "--new --from-start q", "/q.lgc", false, false, ESTALE, "q.lgc", 0},
        {"config.ezy", "q", "/config.ezy", false, false, EIO, "BBS\\config.ezy", 0},
        {"constant.ezy", "q", "/constant.ezy", false, false, ENXIO, "BBS\\constant.ezy", 0},
        {"BASE.cfg", "--new --from-start q", "/q.cfg", false, false, EIO, "q.cfg", 0},
        // The log's identity, taken before the first position is saved.
        {"the log's size, before BASE.pos", "--new --from-start q", "/bbs.log", true, false, EIO,
         "BBS\\BBS.LOG", 0},
    };
    for (auto &c : cases) {
        minibbs b(log, "Paged Sysop", "@");
        bgrun q(b, c.args, [&c] {
            failerr = c.err;
            failfile = c.file;
            lateonly = c.late;
            if (c.fstat) {
                os.fdinfo = failfstat;
            } else {
                os.read = failread;
                os.pread = failpread;
            }
        });
        EXPECT_EQ(q.ended(), 1) << c.name << q.err();
        EXPECT_TRUE(q.out().ends_with("Error Reading " + c.out + "\n\r")) << c.name << q.out();
        EXPECT_EQ(count(q.err(), "quillon: " + c.out + ": " + std::strerror(c.err) + "\n"), 1u)
            << c.name << q.err();
        EXPECT_EQ(messages(b), c.posted) << c.name;
        EXPECT_EQ(count(q.out(), " matched "), c.posted) << c.name;
        EXPECT_EQ(q.err().find(" dropped"), std::string::npos) << c.name << ": " << q.err();
        EXPECT_FALSE(fileexists(b.d / "MSGFAST.BBS")) << c.name << ": no area in the directory";
        if (c.posted == 0) {
            EXPECT_FALSE(fileexists(b.d / "q.pos")) << c.name << ": no position";
        }
        if (std::string(c.args) != "--new --from-start q") continue;
        runresult r = b.run("--new --from-start q");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(messages(b), 2u) << c.name << ": the rest taken, nothing twice";
        EXPECT_EQ(count(q.out() + r.out, " matched \"Paged Sysop\""), 2u) << c.name;
    }
}

// A read of the rotated log's rest that fails names that file, the one that failed, not the
// log the settings name: in its scan, and in the position's identity taken in it after a
// match. A --new run after the failed scan takes the rest and the new log, nothing twice.
TEST(seams, a_read_of_the_rotated_log_fails)
{
    struct {
        const char *name;
        bool pread;
        size_t posted; // messages posted before the failure, of the old log's rest
    } cases[] = {
        {"the rest's scan", false, 0},
        {"the identity after a match", true, 1},
    };
    for (auto &c : cases) {
        minibbs b(call1, "Paged Sysop", "@", callers);
        ASSERT_EQ(b.run("--new --from-start q").status, 0) << c.name;
        putfile(b.d / "q.log", ""); // a report from now on is one of the run below
        append(b, "+ 18:02 Paged Sysop\n");
        ASSERT_EQ(std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str()), 0);
        putfile(b.d / "bbs/bbs.log", call2);
        bgrun q(b, "--new q", [&c] {
            failerr = EIO;
            failfile = "/bbs.1";
            lateonly = c.pread;
            if (c.pread)
                os.pread = failpread;
            else
                os.read = failread;
        });
        EXPECT_EQ(q.ended(), 1) << c.name << q.err();
        EXPECT_TRUE(q.out().ends_with("Error Reading bbs/bbs.1\n\r")) << c.name << q.out();
        EXPECT_EQ(count(q.err(), "quillon: bbs/bbs.1: Input/output error\n"), 1u)
            << c.name << q.err();
        EXPECT_EQ(q.err().find("BBS\\BBS.LOG: "), std::string::npos) << c.name << q.err();
        EXPECT_EQ(messages(b), 1 + c.posted) << c.name;
        if (c.posted) continue;
        runresult r = b.run("--new q");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(messages(b), 3u) << c.name << ": the rest and the new log, nothing twice";
    }
}

// The lookup in a USERS.BBS whose read fails halfway, indexed and walked: a failure, not a
// caller who is not there.
TEST(seams, a_read_of_users_bbs_fails_halfway)
{
    tmpdir d;
    std::vector<std::pair<std::string, std::string>> users;
    for (int i = 0; i < 2000; i++) users.push_back({"Caller " + std::to_string(i), ""});
    putfile(d / "USERS.BBS", usersbbs(users));
    failerr = EIO;
    failat = 100000;
    os.read = [](int fd, void *buf, size_t n) -> ptrdiff_t {
        if (lseek(fd, 0, SEEK_CUR) + (off_t)n > failat) {
            errno = failerr;
            return -1;
        }
        return read(fd, buf, n);
    };
    for (const char *how : {"indexed", "walked", "walked in any letter case"}) {
        dfile *f = dopen((d / "USERS.BBS").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char tname[usercap], ualias[usercap];
        UserIndex ix = {};
        uint64_t record;
        errno = 0;
        int got = how[0] == 'i'   ? findcaller("Caller 1999", f, "USERS.BBS", ix, tname, ualias)
                  : how[6] == ' ' ? walkusers("Caller 1999", f, tname, ualias)
                                  : walkcase("CALLER 1999", f, tname, record);
        EXPECT_EQ(got, (int)caller_failed) << how;
        EXPECT_EQ(errno, EIO) << how;
        dclose(f);
    }
    osreset();
}

static const char *rereadname; // the end of the Linux name of the file read anew
static int rereads;            // reads of that file from its first byte

// A read that fails with failerr where the file whose name ends in rereadname is read from
// its first byte the second time: where the run reads it anew.
static ptrdiff_t failreread(int fd, void *buf, size_t n)
{
    if (named(fd, rereadname) && lseek(fd, 0, SEEK_CUR) == 0 && ++rereads == 2) {
        errno = failerr;
        return -1;
    }
    return read(fd, buf, n);
}

// The BBS log read anew for the near misses fails: the dry run's own lines stand, and the
// listing ends with "Error Reading" naming the log.
TEST(seams, a_read_of_the_log_fails_in_the_near_miss_listing)
{
    minibbs b(call1 + "+ 18:02 paged sysop\n", "Paged Sysop", "@");
    bgrun q(b, "--dry-run --missed q", [] {
        failerr = EIO;
        rereadname = "bbs.log";
        os.read = failreread;
    });
    EXPECT_EQ(q.ended(), 1) << q.err();
    EXPECT_NE(q.out().find("John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:01"),
              std::string::npos)
        << q.out();
    EXPECT_EQ(q.out().find("missed line"), std::string::npos) << q.out();
    EXPECT_TRUE(q.out().ends_with("Error Reading BBS\\BBS.LOG\n\r")) << q.out();
}

// USERS.BBS read anew from its first byte fails once the lookup has indexed it: the look for
// a dropped caller's record in other letters ends the run as a failed lookup does.
TEST(seams, a_read_of_users_bbs_fails_in_the_look_in_other_letters)
{
    minibbs b("---------- 14-Dec-26\n+ 20:00 User: Jane Doe at 2400\n+ 20:01 Paged Sysop\n",
              "Paged Sysop", "!", {{"JANE DOE", "jd"}});
    bgrun q(b, "q", [] {
        failerr = EIO;
        rereadname = "users.bbs";
        os.read = failreread;
    });
    EXPECT_EQ(q.ended(), 1) << q.err();
    EXPECT_TRUE(q.out().ends_with("Error Reading BBS\\USERS.BBS\n\r")) << q.out();
    EXPECT_NE(q.err().find("quillon: BBS\\USERS.BBS: Input/output error\n"), std::string::npos)
        << q.err();
}

static int nolockat(int, bool)
{
    errno = ENOLCK;
    return -1;
}

// Where the area's index cannot be locked the run posts without the lock and says so, once
// in a look: a follow says it again in each later look that posts.
TEST(seams, an_area_that_cannot_be_locked)
{
    const std::string said = "quillon: BBS\\MSG\\MSGFAST.BBS cannot be locked (No locks "
                             "available); posting without the lock\n";
    {
        minibbs b(call1 + "+ 18:02 Paged Sysop\n", "Paged Sysop", "&");
        emptyarea(b);
        bgrun q(b, "q", [] { os.arealock = nolockat; });
        EXPECT_EQ(q.ended(), 0) << q.err();
        EXPECT_EQ(messages(b), 4u);
        EXPECT_EQ(count(q.err(), said), 1u) << "once in a look: " << q.err();
    }
    minibbs b(call1, "Paged Sysop", "@");
    bgrun q(b, "--follow --from-start q", [] { os.arealock = nolockat; });
    ASSERT_TRUE(waitfor([&] { return messages(b) == 1; })) << q.err();
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return count(q.err(), said) == 2; })) << q.err();
    ASSERT_TRUE(waitfor([&] { return messages(b) == 2; })) << q.err();
    EXPECT_EQ(q.stop(), 0) << q.err();
}

// Each record the posting writes, and whether the run held its lock on the index then.
static void lockseen(postrecord r)
{
    bool held = lockedby(getpid(), fstpath, "POSIX");
    FILE *f = std::fopen("records.txt", "a");
    if (!f) return;
    std::fprintf(f, "%d %s\n", (int)r, held ? "held" : "free");
    std::fclose(f);
}

// The lock on the index is held from the first record of a message to its last: nothing
// the posting does meanwhile opens and closes another descriptor of the index, which would
// let go of it.
TEST(seams, the_area_lock_is_held_through_each_message)
{
    minibbs b(call1 + "+ 18:02 Paged Sysop\n", "Paged Sysop", "&");
    emptyarea(b);
    bgrun q(b, "q", [] { recordwritten = lockseen; });
    EXPECT_EQ(q.ended(), 0) << q.err();
    EXPECT_EQ(messages(b), 4u);
    std::string want;
    for (int i = 0; i < 4; i++) want += "0 held\n1 held\n2 held\n";
    EXPECT_EQ(getfile(b.d / "records.txt"), want);
}

// The area's lock held by another program through many waits of the run: each wait for it
// ends at once without the lock, as it ends after a second in a run.
static int ticks;

static int heldlong(int fd, bool wait)
{
    if (!wait) {
        ticks = 10;
        errno = EAGAIN;
        return -1;
    }
    if (ticks-- > 0) {
        errno = EINTR;
        return -1;
    }
    return osdefault.arealock(fd, wait);
}

// However long a run waits for the area's lock, and at however many messages, it says so
// once.
TEST(seams, a_long_wait_for_the_area_lock_is_said_once)
{
    minibbs b(call1 + "+ 18:02 Paged Sysop\n", "Paged Sysop", "&");
    emptyarea(b);
    bgrun q(b, "q", [] { os.arealock = heldlong; });
    EXPECT_EQ(q.ended(), 0) << q.err();
    EXPECT_EQ(messages(b), 4u);
    EXPECT_EQ(count(q.err(), "quillon: waiting for the lock on BBS\\MSG\\MSGFAST.BBS, held by "
                             "another program\n"),
              1u)
        << q.err();
}

// Which of the run's tries of the area's lock finds it held; the wait that follows is broken
// off once by a stop.
static int heldat, tries;
static bool stopped;

static int heldonce(int fd, bool wait)
{
    if (!wait && ++tries == heldat) {
        errno = EAGAIN;
        return -1;
    }
    if (wait && !stopped) {
        stopped = true;
        raise(SIGTERM);
        errno = EINTR;
        return -1;
    }
    return osdefault.arealock(fd, wait);
}

// A stop while a match's first message waits for the area's lock leaves the match unposted,
// for the next run; while its second message waits, the wait goes on and the match is posted
// whole, since the next run would post its first message again.
TEST(seams, a_stop_while_the_area_lock_is_waited_for)
{
    struct {
        int heldat;    // 1: the first message finds the lock held, 2: the second
        size_t posted; // messages in the area when the follow has ended
    } cases[] = {{1, 0}, {2, 2}};
    for (auto &c : cases) {
        minibbs b(call1, "Paged Sysop", "&");
        emptyarea(b);
        bgrun q(b, "--follow --from-start q", [&c] {
            heldat = c.heldat;
            os.arealock = heldonce;
        });
        EXPECT_EQ(q.ended(), 0) << c.heldat << q.err();
        EXPECT_NE(q.err().find("quillon: SIGTERM ends the follow of BBS\\BBS.LOG; the position is "
                               "kept in q.pos\n"),
                  std::string::npos)
            << q.err();
        EXPECT_EQ(messages(b), c.posted) << c.heldat;
        runresult r = b.run("--new q");
        EXPECT_EQ(r.status, 0) << c.heldat;
        EXPECT_EQ(messages(b), 2u) << c.heldat << ": the match posted once, whole";
        EXPECT_EQ(count(r.out, " matched \"Paged Sysop\""), c.posted ? 0u : 1u) << c.heldat;
    }
}

// Every look at the old log through the descriptor the follow held open before the rotation
// fails; a stop comes with the first. Descriptors opened on it afresh after the rotation (the
// search for logs rotated between looks) look at it as usual.
static bool stopsent;
static int heldfd = -1;
static std::string rotatedlog; // where the old log is put

static int unmeasured(int fd, FileInfo &fi)
{
    if (access(rotatedlog.c_str(), F_OK) != 0 && named(fd, "/bbs/bbs.log")) heldfd = fd;
    if (fd == heldfd && named(fd, "/bbs.1")) {
        if (!stopsent) raise(SIGTERM);
        stopsent = true;
        errno = EIO;
        return -1;
    }
    return osdefault.fdinfo(fd, fi);
}

// The log rotated under a follow, and the old log held open cannot be looked at to take its
// tail: the failure is said and ends the follow with status 1, though a stop came with it.
TEST(seams, the_rotated_log_cannot_be_measured)
{
    minibbs b(call1, "Paged Sysop", "@");
    rotatedlog = b.d / "bbs/bbs.1";
    bgrun q(b, "--follow --from-start q", [] { os.fdinfo = unmeasured; });
    ASSERT_TRUE(waitfor([&] { return messages(b) == 1; })) << q.err();
    // The tail written once the log is renamed: a look before the rename would take it.
    ASSERT_EQ(std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str()), 0);
    append(b, "+ 18:02 Paged Sysop\n", "bbs/bbs.1");
    putfile(b.d / "bbs/bbs.log", "---------- 15-Dec-26\n");
    EXPECT_EQ(q.ended(), 1) << q.err();
    EXPECT_TRUE(q.out().ends_with("Error Reading BBS\\BBS.LOG\n\r")) << q.out();
    EXPECT_EQ(count(q.err(), "quillon: BBS\\BBS.LOG: Input/output error\n"), 1u) << q.err();
    EXPECT_EQ(messages(b), 1u);
}

// Each sync of BASE.pos made in place, counted in a file of the child's directory.
static int countedsync(int fd)
{
    if (!named(fd, "/q.pos")) return fdatasync(fd);
    int log = open("possyncs", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (log >= 0) {
        (void)!write(log, "s", 1);
        close(log);
    }
    return fdatasync(fd);
}

// A caller's section of the log: the day, the caller, and pages pages of the sysop.
static std::string section(const char *who, int pages)
{
    std::string s = std::string("---------- 14-Dec-26\n+ 18:00 User: ") + who + " at 2400\n";
    for (int i = 0; i < pages; i++) s += "+ 18:" + std::to_string(i % 60) + " Paged Sysop\n";
    return s;
}

// BASE.pos is made durable once for each match that wrote something (a report, a posting)
// and never for one that wrote nothing; besides, once at the end of the run and once before
// its first save, which makes the state read durable before the other slot is written.
TEST(seams, one_sync_of_the_position_for_each_match_that_wrote)
{
    struct {
        const char *name;
        std::string log; // appended after the position
        const char *mode, *report;
        size_t wrote; // matches that wrote something
    } cases[] = {
        {"callers not in USERS.BBS", section("Kurt Vogel", 200), "@", "Y", 0},
        {"mode ! without the report", section("John Smith", 200), "!", "N", 0},
        {"mode ! with the report", section("John Smith", 5), "!", "Y", 5},
        {"posted among callers not in USERS.BBS",
         section("Kurt Vogel", 50) + section("John Smith", 3) + section("Kurt Vogel", 50), "@", "N",
         3},
    };
    for (auto &c : cases) {
        minibbs b("", "Paged Sysop", c.mode);
        b.settings({"BBS\\BBS.LOG", "BBS\\", "42", c.report, c.mode, "N", "N", "Paged Sysop"});
        ASSERT_EQ(b.run("--mark q").status, 0) << c.name;
        append(b, c.log + "- 19:00 User logged off\n");
        bgrun q(b, "--new q", [] { os.datasync = countedsync; });
        EXPECT_EQ(q.ended(), 0) << c.name << q.err();
        EXPECT_EQ(getfile(b.d / "possyncs").size(), c.wrote + 2) << c.name;
        EXPECT_EQ(b.run("--new q").out.find(" matched "), std::string::npos)
            << c.name << ": the position saved at the end";
    }
}

// The steps around a save of BASE.pos, in their order, in the file "steps" of the run's
// directory: W a slot of BASE.pos written, S a sync of it ended (each slowed down, so that
// anything that overlapped it would show), T a text record written, H a header written, X a
// command started.
static void step(char c)
{
    int fd = open("steps", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd >= 0) {
        (void)!write(fd, &c, 1);
        close(fd);
    }
}
static int syncfails; // the sync of BASE.pos that fails with EIO, counted from 1; 0: none
static ptrdiff_t steppedwrite(int fd, const void *buf, size_t n, int64_t at)
{
    ptrdiff_t got = pwrite(fd, buf, n, at);
    if (named(fd, "/q.pos")) step('W');
    return got;
}
static int slowsync(int fd)
{
    if (!named(fd, "/q.pos")) return fdatasync(fd);
    static int n;
    usleep(100000);
    int got = fdatasync(fd);
    step('S');
    if (++n != syncfails) return got;
    errno = EIO;
    return -1;
}
static void steppedrecord(postrecord r)
{
    if (r != idxrec) step(r == textrec ? 'T' : 'H');
}
static int steppedspawn(const char *command, const std::vector<std::string> &vars, Command &c)
{
    step('X');
    return osdefault.startcommand(command, vars, c);
}
static void stepped()
{
    os.pwrite = steppedwrite;
    os.datasync = slowsync;
    recordwritten = steppedrecord;
    os.startcommand = steppedspawn;
}

// The save after a match is durable before the run goes on: nothing of the next match (its
// text, its header, its command) comes between the slot's write and its sync, nor the run's
// end. The first save makes the state read durable first (S before its W).
TEST(seams, the_position_is_synced_before_the_run_goes_on)
{
    struct {
        const char *name, *mode, *args;
        std::string first, then; // the first match's steps, and each later match's
    } cases[] = {
        {"posted", "@", "--new q", "THSWS", "THWS"},
        {"posted twice a match, a command each", "&", "--new --exec true q", "THTHXSWS", "THTHXWS"},
        {"a command each, nothing posted", "!", "--new --exec true q", "XSWS", "XWS"},
    };
    for (auto &c : cases) {
        minibbs b("", "Paged Sysop", c.mode);
        emptyarea(b);
        ASSERT_EQ(b.run("--mark q").status, 0) << c.name;
        append(b, section("John Smith", 4));
        bgrun q(b, c.args, stepped);
        EXPECT_EQ(q.ended(), 0) << c.name << q.err();
        EXPECT_EQ(getfile(b.d / "steps"), c.first + c.then + c.then + c.then) << c.name;
        EXPECT_EQ(b.run("--new q").out.find(" matched "), std::string::npos) << c.name;
    }
}

// A sync of BASE.pos that fails ends the run there, with "Error Writing" and the cause:
// nothing is reported or posted after a position that may not be on the disk.
TEST(seams, a_sync_of_the_position_fails)
{
    struct {
        const char *name, *mode;
        std::string steps;
        size_t posted;
    } cases[] = {
        {"the second match's sync, posting", "@", "THSWSTHWS", 2},
        {"the second match's sync, reporting", "!", "SWSWS", 0},
    };
    for (auto &c : cases) {
        minibbs b("", "Paged Sysop", c.mode);
        ASSERT_EQ(b.run("--mark q").status, 0);
        append(b, section("John Smith", 3));
        bgrun q(b, "--new q", [] {
            stepped();
            syncfails = 3; // the read state's, the first match's, the second's
        });
        EXPECT_EQ(q.ended(), 1) << c.name << q.err();
        EXPECT_EQ(getfile(b.d / "steps"), c.steps) << c.name;
        EXPECT_EQ(count(q.out(), " matched "), 2u) << c.name;
        EXPECT_EQ(messages(b), c.posted) << c.name;
        EXPECT_TRUE(q.out().ends_with("Error Writing q.pos\n\r")) << c.name << q.out();
        EXPECT_NE(q.err().find("q.pos: Input/output error\n"), std::string::npos)
            << c.name << q.err();
    }
}

static ptrdiff_t secondtextfails(int fd, const void *buf, size_t n)
{
    static int texts;
    if (!named(fd, "MSGT042.BBS") || ++texts != 2) return write(fd, buf, n);
    errno = ENOSPC;
    return -1;
}

// A run that ends on a failure in a match still has the save after the match before on the
// disk when it ends.
TEST(seams, a_run_that_fails_keeps_its_last_save)
{
    minibbs b("", "Paged Sysop", "@");
    ASSERT_EQ(b.run("--mark q").status, 0);
    append(b, section("John Smith", 2));
    bgrun q(b, "--new q", [] {
        stepped();
        os.write = secondtextfails;
    });
    EXPECT_EQ(q.ended(), 1) << q.err();
    std::string steps = getfile(b.d / "steps");
    EXPECT_EQ(steps, "THSWS") << "the second text failed, the first match's save synced";
    EXPECT_EQ(messages(b), 1u);
}

// The stand-in for a BBS that appends to the area without a lock Quillon can see (one inside
// a DOS emulator): once in the run, right after Quillon's record strayafter (or before its
// first text record, with straybefore), it appends straysize bytes to the file strayto.
static postrecord strayafter;
static bool straybefore;
// The text record of minibbs's q.lgc: its rows, a carriage return, the tagline, the zero byte.
static const size_t qtext = std::strlen("Hello\r") + 10 + 1 + std::strlen(tagline) + 1;
static const char *strayto;
static size_t straysize;
static bool strayed;

static void stray()
{
    if (strayed) return;
    strayed = true;
    std::string b(straysize, 'B');
    int fd = open(strayto, O_WRONLY | O_APPEND);
    if (fd < 0 || write(fd, b.data(), b.size()) != (ssize_t)b.size()) std::abort();
    close(fd);
}
static void strayrecord(postrecord r)
{
    if (!straybefore && r == strayafter) stray();
}
static ptrdiff_t straywrite(int fd, const void *buf, size_t n)
{
    if (straybefore && named(fd, "MSGT042.BBS")) stray();
    return write(fd, buf, n);
}

// Another writer appending between the records of a message moves the end that a text
// record or a header goes to: the record read back is not there, the run says which file
// grew and ends with status 1 before the next record. Where the records stay in place
// (bytes after the text record, an index entry after other bytes) the run posts on.
TEST(seams, another_writer_between_the_records_is_caught)
{
    struct {
        const char *name;
        bool before;
        postrecord after;
        const char *to;
        size_t size;
        const char *grew; // the file said to have grown, or null when none did under a record
        size_t headers, texts, entries; // Quillon's records in the area at the end
    } cases[] = {
        {"a header before Quillon's", false, textrec, hdrpath, hdrsize, "MSGH042.BBS", 1, 1, 0},
        {"a text before Quillon's", true, textrec, txtpath, 100, "MSGT042.BBS", 0, 1, 0},
        {"bytes after Quillon's text", false, textrec, txtpath, 10, nullptr, 4, 4, 4},
        {"an index entry before Quillon's", false, hdrrec, fstpath, idxsize, nullptr, 4, 4, 4},
    };
    for (auto &c : cases) {
        minibbs b(section("John Smith", 2), "Paged Sysop", "&");
        emptyarea(b);
        bgrun q(b, "q", [&c] {
            straybefore = c.before;
            strayafter = c.after;
            strayto = c.to;
            straysize = c.size;
            recordwritten = strayrecord;
            os.write = straywrite;
        });
        int status = q.ended();
        struct {
            const char *path;
            size_t bytes;
        } files[] = {{hdrpath, c.headers * hdrsize},
                     {txtpath, c.texts * qtext},
                     {fstpath, c.entries * idxsize}};
        for (auto &f : files)
            EXPECT_EQ(getfile(b.d / f.path).size(), f.bytes + (f.path == c.to ? c.size : 0))
                << c.name << ": " << f.path << q.err();
        if (!c.grew) {
            EXPECT_EQ(status, 0) << c.name << q.err();
            EXPECT_EQ(q.err().find(" grew "), std::string::npos) << c.name << q.err();
            continue;
        }
        EXPECT_EQ(status, 1) << c.name << q.err();
        std::string path = std::string("BBS\\MSG\\AREA1\\") + c.grew;
        EXPECT_NE(q.out().find("Error Writing " + path + "\n"), std::string::npos)
            << c.name << q.out();
        EXPECT_NE(q.err().find("quillon: " + path + " grew while a message was appended to it"),
                  std::string::npos)
            << c.name << q.err();
        EXPECT_EQ(count(q.err(), " grew "), 1u) << c.name << q.err();
    }
}

static const char *unreadable; // the end of the name of the area file whose read back fails
static ptrdiff_t failreadback(int fd, void *buf, size_t n, int64_t at)
{
    if (named(fd, unreadable)) {
        errno = EIO;
        return -1;
    }
    return pread(fd, buf, n, at);
}

// A text record or a header that cannot be read back after its write is a failed write: the
// run says "Error Writing" with the file and the cause, takes the message back and ends with
// status 1.
TEST(seams, a_record_that_cannot_be_read_back)
{
    for (const char *file : {"MSGT042.BBS", "MSGH042.BBS"}) {
        minibbs b(section("John Smith", 1), "Paged Sysop", "@");
        emptyarea(b);
        bgrun q(b, "q", [file] {
            unreadable = file;
            os.pread = failreadback;
        });
        EXPECT_EQ(q.ended(), 1) << file << q.err();
        std::string path = std::string("BBS\\MSG\\AREA1\\") + file;
        EXPECT_NE(q.out().find("Error Writing " + path + "\n"), std::string::npos)
            << file << q.out();
        EXPECT_NE(q.err().find("quillon: " + path + ": Input/output error\n"), std::string::npos)
            << file << q.err();
        for (const char *p : {hdrpath, txtpath, fstpath})
            EXPECT_EQ(getfile(b.d / p), "") << file << ": " << p;
    }
}
