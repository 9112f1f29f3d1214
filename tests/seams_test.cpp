// Failures of the host that a test cannot bring about from outside, made through the
// library's seams in an in-process run: inotify that cannot be had, a read of the BBS log
// that fails, a file system that refuses locks.
#include "base/seams.h"
#include "bgrun.h"
#include "calls.h"
#include "msgarea.h"
#include "pos/lock.h"

#include <cerrno>
#include <cstring>

static int failerr; // the errno the seam's failure gives

static int noinotify(int)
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
        bgrun q(b, "--follow q", [err] {
            failerr = err;
            watchio.init = noinotify;
            watchio.lookms = 20;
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
    char link[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
    return n > 0 && std::string(link, (size_t)n).ends_with("/bbs.log");
}

static ssize_t badread(int fd, void *buf, size_t n)
{
    if (readfails && islog(fd) && lseek(fd, 0, SEEK_CUR) + (off_t)n > failat) {
        errno = EIO;
        return -1;
    }
    return read(fd, buf, n);
}

static ssize_t badpread(int fd, void *buf, size_t n, off_t at)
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
        {"--new, the search for the last line", "--new q", false, true, 0, 0, true},
        {"--new, a later read", "--new q", true, false, 131072, 1, true},
        {"--mark, the search for the last line", "--mark q", false, true, 0, 0, false},
    };
    for (auto &c : cases) {
        minibbs b(log, "Paged Sysop", "@");
        bgrun q(b, c.args, [&c] {
            readio = {badread, badpread};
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

// A read that fails while the log's identity is checked is a failed read, not another log:
// the position stays, and the next run takes only what the log gained, nothing twice.
TEST(seams, the_identity_check_cannot_read_the_log)
{
    minibbs b(call1, "Paged Sysop", "@");
    ASSERT_EQ(b.run("--new q").status, 0);
    ASSERT_EQ(messages(b), 1u);
    std::string pos = getfile(b.d / "q.pos");
    append(b, "+ 18:02 Paged Sysop\n");
    bgrun q(b, "--new q", [] {
        readio = {badread, badpread};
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

static int nolock(int, int)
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
        {"--new q", ENOLCK},
        {"--mark q", EOPNOTSUPP},
        {"--follow q", ENOLCK},
        {"--follow q --poll", ENOSYS},
    };
    for (auto &c : cases) {
        std::string name = std::string(c.args) + ", " + std::strerror(c.err);
        minibbs b(call1, "Paged Sysop", "@");
        bgrun q(b, c.args, [&c] {
            failerr = c.err;
            lockio.flock = nolock;
            watchio.lookms = 20;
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
