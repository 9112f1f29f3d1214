// --follow waiting on inotify and with --poll: lines appended while it runs, a rotation,
// settings read again, files replaced under it, the lock, the signals that end it with the
// position saved. Every wait is for an expected result, with a timeout.
#include "bgrun.h"
#include "calls.h"
#include "longrun.h"
#include "modes/watch.h"
#include "msgarea.h"
#include "os/os.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sys/file.h>
#include <sys/ioctl.h>

// Writes a file whole under a temporary name and renames it over name, as editors and
// restores do.
static void replace(const minibbs &b, const std::string &name, const std::string &bytes)
{
    putfile(b.d / (name + ".tmp"), bytes);
    ASSERT_EQ(std::rename((b.d / (name + ".tmp")).c_str(), (b.d / name).c_str()), 0);
}

static std::string report(const std::string &who, const std::string &time,
                          const std::string &date = "14-Dec-26",
                          const std::string &search = "Paged Sysop")
{
    return who + " matched \"" + search + "\" on " + date + " at " + time + "\n\r";
}

static std::string newrun(const minibbs &b)
{
    return reports(b.run("--new q").out);
}

// Waits for the follow's line that says which log (a DOS path) it follows from where.
static bool follows(const bgrun &f, const std::string &log, size_t offset)
{
    std::string said = "quillon: following " + log + " from offset " + std::to_string(offset);
    return waitfor([&] { return f.warned(said + "\n"); });
}

// When a file was last written, in nanoseconds: BASE.pos is written anew each time it is
// saved.
static long long written(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec : 0;
}

// How a test starts the follow: the binary waiting on inotify; quillon() in a child with
// --poll and a look every 20 ms, so that what a look finds is there at once; the binary
// with --poll, looking once a second as a run does.
enum how { inotify, fastpoll, realpoll };

// With --from-start, so that the calls a test's log begins with are taken by the follow's
// first look.
static bgrun follower(how h, const minibbs &b, const std::string &name = "follow", int out = -1,
                      const std::string &args = "--follow --from-start q")
{
    if (h == inotify) return bgrun(b, args, name, out);
    if (h == realpoll) return bgrun(b, args + " --poll", name, out);
    return bgrun(
        b, args + " --poll", [] { lookms = 20; }, name, out);
}

// Each test runs waiting on inotify and with --poll; two of them with --poll through the
// binary as well (followpoll).
class follow : public testing::TestWithParam<how>
{
  protected:
    bgrun start(const minibbs &b, const std::string &name = "follow", int out = -1,
                const std::string &args = "--follow --from-start q") const
    {
        return follower(GetParam(), b, name, out, args);
    }
};

INSTANTIATE_TEST_SUITE_P(modes, follow, testing::Values(inotify, fastpoll),
                         [](const testing::TestParamInfo<how> &p) {
                             return p.param == inotify ? std::string("inotify")
                                                       : std::string("poll");
                         });

static void appendedonce(how h)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = follower(h, b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    EXPECT_EQ(count(f.out(), "BBS main node number: "), 1u) << "the summary once";
    EXPECT_TRUE(f.warned("quillon: q.pos holds no position yet: taking BBS\\BBS.LOG from its "
                         "start (--from-start)\n"))
        << f.err();
    EXPECT_EQ(count(f.err(), "quillon: following BBS\\BBS.LOG from offset 0\n"), 1u) << f.err();

    // An unfinished line waits for its line feed: the look that takes the line before it,
    // written with it at once, sees it and leaves it.
    append(b, "+ 18:02 Paged Sysop\n+ 18:03 Paged Sy");
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:02")); })) << f.out();
    append(b, "sop\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:03")); })) << f.out();
    append(b, call2.substr(0, 30));
    append(b, call2.substr(30));
    ASSERT_TRUE(waitfor([&] { return f.said(report("Anna Maria Berg", "19:05", "15-Dec-26")); }))
        << f.out();

    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(reports(f.out()), report("John Smith", "18:01") + report("John Smith", "18:02") +
                                    report("John Smith", "18:03") +
                                    report("Anna Maria Berg", "19:05", "15-Dec-26"));
    EXPECT_EQ(messages(b), 4u);
    EXPECT_NE(f.err().find("quillon: SIGTERM ends the follow of BBS\\BBS.LOG; the position is "
                           "kept in q.pos\n"),
              std::string::npos)
        << f.err();
    EXPECT_EQ(newrun(b), "");
    EXPECT_EQ(messages(b), 4u);
}

TEST_P(follow, appended_lines_are_posted_once)
{
    appendedonce(GetParam());
}

// Without a position the follow starts at the end of the log's complete lines: nothing old
// is posted, and a call that goes on after that end keeps its caller.
TEST_P(follow, starts_at_the_end_without_a_position)
{
    const std::string log = call1 + "---------- 15-Dec-26\n+ 19:00 User: Anna Maria Berg\n";
    minibbs b(log + "+ 19:01 Paged", "Paged Sysop", "@", callers);
    bgrun f = start(b, "follow", -1, "--follow q");
    ASSERT_TRUE(follows(f, "BBS\\BBS.LOG", log.size())) << f.err();
    EXPECT_TRUE(f.warned("quillon: q.pos holds no position yet: starting at the end of "
                         "BBS\\BBS.LOG (--from-start takes it from its start)\n"))
        << f.err();
    append(b, " Sysop\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("Anna Maria Berg", "19:01", "15-Dec-26")); }))
        << f.out() << f.err();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(reports(f.out()), report("Anna Maria Berg", "19:01", "15-Dec-26"));
    EXPECT_EQ(messages(b), 1u);
}

TEST(followpoll, appended_lines_are_posted_once)
{
    appendedonce(realpoll);
}

// A pipe as small as the system allows, for the screen output of a run: the run waits in its
// report once the pipe is full, until the test reads.
struct smallpipe {
    int rd = -1, wr = -1;
    size_t size = 0;
    std::string got; // what the test has read
    bool closed = false;
    smallpipe()
    {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return;
        rd = p[0];
        wr = p[1];
        fcntl(rd, F_SETFL, O_NONBLOCK);
        fcntl(wr, F_SETPIPE_SZ, 4096);
        size = (size_t)fcntl(rd, F_GETPIPE_SZ);
    }
    ~smallpipe()
    {
        if (rd >= 0) close(rd);
        closewrite();
    }
    void closewrite()
    {
        if (wr >= 0) close(wr);
        wr = -1;
    }
    // What is there now, read without waiting; closed once every writer has closed it.
    const std::string &take()
    {
        char buf[4096];
        ssize_t k;
        while ((k = read(rd, buf, sizeof buf)) > 0) got.append(buf, (size_t)k);
        closed = closed || k == 0;
        return got;
    }
    // Full for a writer of lines: less room left than a line of the screen takes.
    bool full() const
    {
        int n = 0;
        return ioctl(rd, FIONREAD, &n) == 0 && (size_t)n + 200 >= size;
    }
};

// The signals end it after the message being posted, with the position saved: what it did
// not take, a --new run takes, and nothing is posted twice. The signal comes while the
// follow waits to print a report, its screen output a full pipe, with matches still to come.
TEST_P(follow, a_signal_saves_the_position)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        minibbs b("", "Paged Sysop", "@", callers);
        ASSERT_EQ(b.run("--mark q").status, 0);
        smallpipe screen;
        ASSERT_GT(screen.size, 0u);
        // Reports of some 50 bytes, more of them than the pipe holds.
        const size_t matches = screen.size / 40 + 50;
        std::string backlog = "---------- 14-Dec-26\n+ 18:00 User: John Smith\n";
        for (size_t i = 0; i < matches; i++) backlog += "+ " + std::to_string(i) + " Paged Sysop\n";
        bgrun f = start(b, "follow", screen.wr);
        screen.closewrite();
        ASSERT_TRUE(waitfor([&] {
            return screen.take().find("BBS main node number: ") != std::string::npos;
        })) << f.err();
        append(b, backlog);
        ASSERT_TRUE(waitfor([&] { return screen.full(); })) << f.err();
        kill(f.pid, sig);
        ASSERT_TRUE(waitfor([&] { return screen.take(), screen.closed; })) << f.err();
        EXPECT_EQ(f.ended(), 0) << sig << ": " << f.err();
        size_t posted = messages(b);
        EXPECT_EQ(count(screen.got, " matched "), posted) << sig << ": each report posted";
        EXPECT_GT(posted, 0u) << sig;
        EXPECT_LT(posted, matches) << sig << ": it ends after the match being handled";
        EXPECT_TRUE(f.warned(sig == SIGTERM  ? "SIGTERM ends"
                             : sig == SIGINT ? "SIGINT ends"
                                             : "SIGHUP ends"))
            << f.err();
        std::string rest = newrun(b);
        EXPECT_EQ(count(rest, " matched "), matches - posted) << sig;
        EXPECT_EQ(messages(b), matches) << sig << ": every match posted once";
        EXPECT_TRUE(reports(screen.got) + rest == reports(b.run("q").out)) << sig << ": in order";
    }
}

static void rotated(how h)
{
    // The old log renamed beside the new one, or into another directory, where only the
    // file the follow holds open gives its tail.
    for (const char *to : {"bbs/bbs.1", "old/bbs.log"}) {
        minibbs b(call1, "Paged Sysop", "@", callers);
        mkdir((b.d / "old").c_str(), 0777);
        bgrun f = follower(h, b);
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
        append(b, "+ 18:07 Paged Sysop\n");
        ASSERT_EQ(std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / to).c_str()), 0);
        putfile(b.d / "bbs/bbs.log", call2);
        ASSERT_TRUE(waitfor([&] {
            return f.said(report("Anna Maria Berg", "19:05", "15-Dec-26"));
        })) << to
            << ": " << f.out() << f.err();
        append(b, "+ 19:09 Paged Sysop\r\n");
        ASSERT_TRUE(waitfor([&] {
            return f.said(report("Anna Maria Berg", "19:09", "15-Dec-26"));
        })) << to
            << ": the new log is followed";
        EXPECT_EQ(f.stop(), 0) << f.err();
        EXPECT_EQ(reports(f.out()), report("John Smith", "18:01") + report("John Smith", "18:07") +
                                        report("Anna Maria Berg", "19:05", "15-Dec-26") +
                                        report("Anna Maria Berg", "19:09", "15-Dec-26"))
            << to;
        EXPECT_EQ(messages(b), 4u) << to;
        EXPECT_EQ(newrun(b), "") << to;
    }
}

// Runs logrotate on the log of b with the directives of its block.
static void logrotate(const minibbs &b, const std::string &directives)
{
    std::string conf = b.d / "logrotate.conf", d = directives;
    for (size_t at; (at = d.find("OLD")) != std::string::npos;) d.replace(at, 3, b.d / "old");
    putfile(conf, (b.d / "bbs/bbs.log") + " {\n" + d + "\n}\n");
    chmod(conf.c_str(), 0644);
    runresult r = run("logrotate -f -s " + quote(b.d / "logrotate.state") + " " + quote(conf));
    ASSERT_EQ(r.status, 0) << r.out;
}

// Whether the process pid sleeps (in a follow: waits between two looks).
static bool sleeping(pid_t pid)
{
    std::string st = getfile("/proc/" + std::to_string(pid) + "/stat");
    size_t at = st.rfind(')');
    return at != std::string::npos && at + 2 < st.size() && st[at + 2] == 'S';
}

// Rotations by logrotate and trims under a follow, also several of them quicker than its
// looks: each call posted once, none lost. The follow is held between two looks while a
// change is made: logrotate's own steps (a copy, then the cut) are no rotation a look could
// meet half done.
static void rotatedby(how h)
{
    const std::string gained = "+ 18:07 Paged Sysop\n";
    const std::string later = "---------- 16-Dec-26\r\n+ 20:00 User: John Smith\r\n"
                              "+ 20:01 Paged Sysop\r\n";
    // More than the last bytes taken, so that a trim of the first lines leaves them.
    std::string first;
    for (int i = 0; i < 6; i++)
        first += "---------- 14-Dec-26\n+ 17:1" + std::to_string(i) + " User: John Smith\n";
    first += call1;
    auto sh = [](const minibbs &b, const std::string &cmd) {
        ASSERT_EQ(run("cd " + quote(b.d / "bbs") + " && " + cmd).status, 0) << cmd;
    };
    struct {
        const char *name;
        std::function<void(const minibbs &)> change; // after gained was appended
        bool between;                                // a log between: call2, then later
    } cases[] = {
        {"create twice",
         [&](const minibbs &b) {
             logrotate(b, "create\nrotate 5");
             append(b, call2);
             logrotate(b, "create\nrotate 5");
         },
         true},
        {"copytruncate twice",
         [&](const minibbs &b) {
             logrotate(b, "copytruncate\nrotate 5");
             append(b, call2);
             logrotate(b, "copytruncate\nrotate 5");
         },
         true},
        {"olddir", [&](const minibbs &b) { logrotate(b, "create\nrotate 5\nolddir OLD"); }, false},
        {"sed -i.bak", [&](const minibbs &b) { sh(b, "sed -i.bak 1,2d bbs.log"); }, false},
    };
    for (auto &c : cases) {
        minibbs b(first, "Paged Sysop", "@", callers);
        mkdir((b.d / "old").c_str(), 0777);
        bgrun f = follower(h, b, "follow", -1, "--follow --from-start --rotated old q");
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); }))
            << c.name << f.err();
        append(b, gained);
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:07")); }))
            << c.name << f.err();
        ASSERT_TRUE(waitfor([&] { return sleeping(f.pid); })) << c.name;
        kill(f.pid, SIGSTOP);
        c.change(b);
        kill(f.pid, SIGCONT);
        append(b, later);
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "20:01", "16-Dec-26")); }))
            << c.name << ": " << f.out() << f.err();
        EXPECT_EQ(f.stop(), 0) << f.err();
        std::string want = report("John Smith", "18:01") + report("John Smith", "18:07") +
                           (c.between ? report("Anna Maria Berg", "19:05", "15-Dec-26") : "") +
                           report("John Smith", "20:01", "16-Dec-26");
        EXPECT_EQ(reports(f.out()), want) << c.name << ": " << f.err();
        EXPECT_EQ(newrun(b), "") << c.name;
    }
}

static size_t descriptors(pid_t pid);

// A BBS that keeps its log open writes to the renamed file until it opens the new one: the
// follow keeps the renamed file open and takes what it gains, each line once.
static void latewriter(how h)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = follower(h, b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.log.1").c_str());
    putfile(b.d / "bbs/bbs.log", call2);
    ASSERT_TRUE(waitfor([&] { return f.said(report("Anna Maria Berg", "19:05", "15-Dec-26")); }))
        << f.err();
    append(b, "+ 18:08 Paged Sysop\n", "bbs/bbs.log.1");
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:08")); })) << f.err();
    append(b, "+ 19:20 Paged Sysop\r\n");
    append(b, "+ 18:09 Paged Sysop\n", "bbs/bbs.log.1");
    ASSERT_TRUE(waitfor([&] {
        return f.said(report("John Smith", "18:09")) &&
               f.said(report("Anna Maria Berg", "19:20", "15-Dec-26"));
    })) << f.err();
    // Rotated again and again: the follow holds one rotated file at a time.
    size_t before = descriptors(f.pid);
    for (int i = 0; i < 10; i++) {
        std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.log.1").c_str());
        std::string at = "20:3" + std::to_string(i);
        putfile(b.d / "bbs/bbs.log",
                "---------- 16-Dec-26\n+ " + at + " User: John Smith\n+ " + at + " Paged Sysop\n");
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", at, "16-Dec-26")); }))
            << i << f.err();
    }
    EXPECT_LE(descriptors(f.pid), before) << "one rotated file held open, as before";
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(messages(b), 15u);
    EXPECT_EQ(count(reports(f.out()), "18:08"), 1u);
    EXPECT_EQ(newrun(b), "");
}

TEST_P(follow, a_bbs_that_writes_to_its_rotated_log)
{
    latewriter(GetParam());
}

TEST_P(follow, rotations_by_logrotate_and_trims)
{
    rotatedby(GetParam());
}

TEST(followpoll, rotations_by_logrotate_and_trims)
{
    rotatedby(realpoll);
}

TEST_P(follow, a_log_rotated_by_rename_and_create)
{
    rotated(GetParam());
}

TEST(followpoll, a_log_rotated_by_rename_and_create)
{
    rotated(realpoll);
}

TEST_P(follow, settings_and_message_text_read_again)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();

    // Saved in place, as the set-up screens save it.
    b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "Y", "@", "N", "N", "Downloaded"});
    ASSERT_TRUE(waitfor([&] { return f.said("Search String: Downloaded\n"); })) << f.err();
    EXPECT_EQ(count(f.out(), "BBS main node number: "), 2u);
    EXPECT_EQ(count(f.err(), "quillon: q.cfg changed: settings read again\n"), 1u) << f.err();
    append(b, "+ 18:03 Paged Sysop\n+ 18:04 Downloaded GAMES.ZIP\n");
    ASSERT_TRUE(
        waitfor([&] { return f.said(report("John Smith", "18:04", "14-Dec-26", "Downloaded")); }));

    // Put in place by a rename, as other editors save.
    replace(b, "q.lgc", std::string("Thanks\r") + std::string(10, '\r') + std::string(1, '\0'));
    ASSERT_TRUE(waitfor([&] { return count(f.out(), "BBS main node number: ") == 3; }));
    EXPECT_EQ(count(f.err(), "quillon: q.lgc changed: message text read again\n"), 1u) << f.err();
    append(b, "+ 18:05 Downloaded GAMES.ZIP\n");
    ASSERT_TRUE(
        waitfor([&] { return f.said(report("John Smith", "18:05", "14-Dec-26", "Downloaded")); }));

    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(reports(f.out()), report("John Smith", "18:01") +
                                    report("John Smith", "18:04", "14-Dec-26", "Downloaded") +
                                    report("John Smith", "18:05", "14-Dec-26", "Downloaded"));
    std::string text = getfile(b.d / txtpath);
    EXPECT_EQ(count(text, "Hello\r"), 2u);
    EXPECT_EQ(count(text, "Thanks\r"), 1u);
    EXPECT_GT(text.rfind("Thanks\r"), text.rfind("Hello\r")) << "the last message has the new text";
    EXPECT_EQ(f.err().find("cannot be used"), std::string::npos) << f.err();
}

TEST_P(follow, settings_that_cannot_be_used)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();

    struct {
        const char *name;
        std::vector<std::string> items;
        const char *said; // on standard output
    } unusable[] = {
        {"a log path too long",
         {"BBS\\" + std::string(90, 'X'), "BBS\\", "42", "Y", "@", "N", "N", "Downloaded"},
         "Error in q.cfg: the BBS log path is longer than 80 characters\n\r"},
        {"no config.ezy",
         {"BBS\\BBS.LOG", "NOWHERE\\", "42", "Y", "@", "N", "N", "Downloaded"},
         "Error Opening NOWHERE\\config.ezy\n\r"},
        {"an area that could not be posted into",
         {"BBS\\BBS.LOG", "BBS\\", "43", "Y", "%", "N", "N", "Downloaded"},
         "Error Opening BBS\\MSG\\AREA1\\MSGH043.BBS\n"},
    };
    size_t warnings = 0;
    for (auto &c : unusable) {
        b.settings(c.items);
        warnings++;
        ASSERT_TRUE(waitfor([&] {
            return count(f.err(), "quillon: q.cfg changed but cannot be used; the settings read "
                                  "before stay in force\n") == warnings;
        })) << c.name
            << ": " << f.err();
        EXPECT_TRUE(f.said(c.said)) << c.name << ": " << f.out();
    }
    putfile(b.d / "q.lgc.gone", "");
    std::rename((b.d / "q.lgc").c_str(), (b.d / "q.lgc.gone").c_str());
    ASSERT_TRUE(waitfor([&] {
        return f.warned("quillon: q.lgc changed but cannot be read; the message text read before "
                        "stays in force\n");
    })) << f.err();
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:02")); }))
        << "the old settings in force: " << f.out();
    EXPECT_EQ(count(f.out(), "BBS main node number: "), 1u);
    EXPECT_EQ(count(getfile(b.d / txtpath), "Hello\r"), 2u) << "the old text in force";

    // The refused settings were got over: a later failure that may pass ends it with 1.
    std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str());
    mkdir((b.d / "bbs/bbs.log").c_str(), 0777);
    EXPECT_EQ(f.ended(), 1) << f.err();
    EXPECT_TRUE(f.said("Error Opening BBS\\BBS.LOG\n\r")) << f.out();
    EXPECT_EQ(messages(b), 2u);
}

// Changed settings that name an area ending in part of a header are refused, twice the second
// time with the same part, and the follow goes on with the settings before: that refusal does
// not make a later failure of the follow one that lasts (status 1, not 3).
TEST_P(follow, a_refused_area_in_changed_settings_does_not_outlast_them)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    putfile(b.d / "bbs/msg/area1/MSGH043.BBS", std::string(24, '\0'));
    putfile(b.d / "bbs/msg/area1/MSGT043.BBS", "");
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    // Area 43 refused, then refused again with another flag changed.
    const std::string refused = "MSGH043.BBS ends in 24 bytes that are not a whole header",
                      kept = "quillon: q.cfg changed but cannot be used; the settings read "
                             "before stay in force\n";
    for (const char *priv : {"N", "Y"}) {
        b.settings({"BBS\\BBS.LOG", "BBS\\", "43", "Y", "@", priv, "N", "Paged Sysop"});
        ASSERT_TRUE(waitfor([&] { return count(f.err(), kept) == (*priv == 'N' ? 1u : 2u); }))
            << f.err();
    }
    EXPECT_TRUE(f.warned(refused + ", as it did at the run before; nothing was posted\n"))
        << f.err();
    // A failure that may pass: the area's directory is gone.
    std::filesystem::remove_all(b.d / "bbs/msg/area1");
    append(b, "+ 18:02 Paged Sysop\n");
    EXPECT_EQ(f.ended(), 1) << f.err();
    EXPECT_TRUE(f.out().ends_with("Error Opening BBS\\MSG\\AREA1\\MSGH042.BBS\n")) << f.out();
}

// The index is checked against the area at every look that posts: a header file put back
// from an older copy while the follow runs is found before the next message is appended.
TEST_P(follow, an_area_that_lost_whole_headers_meanwhile)
{
    minibbs b(call1 + "+ 18:02 Paged Sysop\n", "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return getfile(b.d / fstpath).size() == 16; })) << f.err();
    ASSERT_EQ(truncate((b.d / hdrpath).c_str(), 186), 0);
    std::string fst = getfile(b.d / fstpath);
    append(b, "+ 18:03 Paged Sysop\n");
    EXPECT_EQ(f.ended(), 3) << "no restart mends it: " << f.err();
    EXPECT_TRUE(f.out().ends_with("Error Writing BBS\\MSG\\MSGFAST.BBS\n")) << f.out();
    EXPECT_TRUE(f.warned("quillon: BBS\\MSG\\MSGFAST.BBS holds entry 2 of area 42 numbered 2, "
                         "but BBS\\MSG\\AREA1\\MSGH042.BBS holds 1 header; nothing was "
                         "posted\n"))
        << f.err();
    EXPECT_EQ(messages(b), 1u);
    EXPECT_EQ(getfile(b.d / fstpath), fst);
}

// A changed BASE.cfg gets the warnings and checks of a run's start: one that a run would
// refuse leaves the settings before in force.
TEST_P(follow, a_changed_settings_file_is_checked_as_at_start)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();

    const std::string flag = "quillon: q.cfg: the private flag (item 6) is \"y\"; only \"Y\" "
                             "turns it on\n";
    b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "Y", "@", "y", "N", "Downloaded"});
    ASSERT_TRUE(waitfor([&] { return f.said("Search String: Downloaded\n"); })) << f.err();
    EXPECT_EQ(count(f.err(), flag), 1u) << f.err();

    // Another configuration directory whose USERS.BBS is q.log itself.
    mkdir((b.d / "alt").c_str(), 0777);
    putfile(b.d / "alt/config.ezy", configezy("BBS\\MSG\\", "ALT\\"));
    putfile(b.d / "alt/constant.ezy", getfile(b.d / "bbs/constant.ezy"));
    ASSERT_EQ(symlink("../q.log", (b.d / "alt/users.bbs").c_str()), 0);
    std::vector<std::string> alt = {"BBS\\BBS.LOG", "ALT\\", "42", "Y", "@", "N", "N", "Paged"};
    const std::string refused = "Error in q.cfg: q.log would be written into ALT\\USERS.BBS\n\r";
    b.settings(alt);
    ASSERT_TRUE(waitfor([&] {
        return f.warned("quillon: q.cfg changed but cannot be used; the settings read before "
                        "stay in force\n");
    })) << f.err();
    EXPECT_TRUE(f.said(refused)) << f.out();
    append(b, "+ 18:02 Paged Sysop\n+ 18:03 Downloaded GAMES.ZIP\n");
    ASSERT_TRUE(waitfor([&] {
        return f.said(report("John Smith", "18:03", "14-Dec-26", "Downloaded"));
    })) << "the settings before in force: "
        << f.out();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(count(f.out(), "BBS main node number: "), 2u);
    EXPECT_EQ(messages(b), 2u);

    // A run started with these settings refuses them the same way.
    runresult r = b.run("q");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(r.out.size() - refused.size()), refused) << r.out;
}

// A byte 26 that ends the log's text is told once, however often the log grows after it; a
// new log put in its place is another log, whose byte 26 is told again.
TEST_P(follow, a_byte_26_is_told_once)
{
    minibbs b(call1 + "\x1a", "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    const std::string said = "quillon: BBS\\BBS.LOG: a byte 26 at offset " +
                             std::to_string(call1.size()) +
                             " ends its readable text; the lines after it are never read\n";
    // The position stays at the byte 26 (at), so nothing is saved: a look is seen by what
    // the follow reads, the log after the position, lines long enough to tell from all else.
    const std::string more = " Paged Sysop " + std::string(4000, 'x') + "\n";
    auto looked = [&](long long before, size_t at) {
        long long after = (long long)getfile(b.d / "bbs/bbs.log").size() - (long long)at;
        return waitfor([&] { return f.readsofar() - before >= after; });
    };
    for (int i = 0; i < 3; i++) {
        long long before = f.readsofar();
        append(b, "+ 18:0" + std::to_string(i + 2) + more);
        ASSERT_TRUE(looked(before, call1.size())) << i;
    }
    ASSERT_TRUE(waitfor([&] { return count(f.err(), said) == 1; })) << f.err();

    ASSERT_EQ(std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str()), 0);
    putfile(b.d / "bbs/bbs.log", call2 + "\x1a" + "+ 19:06 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("Anna Maria Berg", "19:05", "15-Dec-26")); }))
        << f.out() << f.err();
    ASSERT_TRUE(waitfor([&] {
        return f.warned("a byte 26 at offset " + std::to_string(call2.size()));
    })) << f.err();
    long long before = f.readsofar();
    append(b, "+ 19:07" + more);
    ASSERT_TRUE(looked(before, call2.size()));
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(count(f.err(), "ends its readable text"), 2u) << f.err();
    EXPECT_EQ(messages(b), 2u);
}

// USERS.BBS restored and BASE.log rotated by a rename: both opened again.
TEST_P(follow, files_replaced_under_it)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    long long pos = written(b.d / "q.pos");
    replace(b, "bbs/users.bbs", usersbbs({{"Kurt Vogel", "KV"}, {"John Smith", "Jo"}}));
    ASSERT_EQ(std::rename((b.d / "q.log").c_str(), (b.d / "q.log.1").c_str()), 0);
    // Files replaced are seen at the next look, before the log's next lines.
    append(b, "---------- 16-Dec-26\n+ 20:00 User: Kurt Vogel at 2400\n+ 20:01 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("Kurt Vogel", "20:01", "16-Dec-26")); }))
        << f.out() << f.err();
    EXPECT_NE(written(b.d / "q.pos"), pos);
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(getfile(b.d / "q.log.1"),
              "John Smith matched \"Paged Sysop\" on 14-Dec-26 at 18:01\r\n"
              "+ 18:01 Paged Sysop      \r\n");
    EXPECT_EQ(getfile(b.d / "q.log"), "Kurt Vogel matched \"Paged Sysop\" on 16-Dec-26 at 20:01\r\n"
                                      "+ 20:01 Paged Sysop      \r\n");
    EXPECT_EQ(messages(b), 2u);
}

// USERS.BBS written anew in place at every call, as the BBS does, with the call's caller
// added: each caller is found at the look that takes the call's lines, however fresh the
// file's time stamp and whatever the look before it took.
TEST_P(follow, a_user_file_rewritten_at_every_call)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    std::vector<std::pair<std::string, std::string>> users = {{"John Smith", "Jo"}};
    const char *const names[] = {"Kurt Vogel", "Rosa Delgado", "Yuki Tanaka", "Ivan Petrov"};
    for (int i = 0; i < 4; i++) {
        users.push_back({names[i], "c"});
        putfile(b.d / "bbs/users.bbs", usersbbs(users));
        std::string t = "20:0" + std::to_string(i);
        append(b, "---------- 16-Dec-26\n+ " + t + " User: " + names[i] + " at 2400\n+ " + t +
                      " Paged Sysop\n");
        ASSERT_TRUE(waitfor([&] { return f.said(report(names[i], t, "16-Dec-26")); }))
            << names[i] << "\n"
            << f.out() << f.err();
    }
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(messages(b), 5u);
}

TEST_P(follow, one_run_of_a_base_at_a_time)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    // A run that holds the lock: the follow waits for it.
    int fd = open((b.d / "q.cfg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] {
        return f.warned("quillon: another run of q holds the lock on q.cfg; the follow waits "
                        "until it ends\n");
    }));
    EXPECT_EQ(f.out(), "");
    close(fd);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();

    // A --new run while it follows leaves at once.
    append(b, "+ 18:02 Paged Sysop\n");
    runresult r = runcmd(b.d.path, "XDG_CONFIG_HOME=cfg " QUILLON_SH " --new q", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quillon: another run of q holds the lock on q.cfg and takes the new lines; "
                     "this one leaves\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:02")); })) << f.err();
    // A second follow waits for the first.
    bgrun g = start(b, "second");
    ASSERT_TRUE(waitfor([&] { return g.warned("the follow waits until it ends"); }));
    EXPECT_EQ(g.stop(), 0);
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(messages(b), 2u);
}

// BASE.cfg saved by a rename: the lock goes with the file at its path. While another run
// holds the new file's lock the follow waits, and then goes on.
TEST_P(follow, the_lock_follows_a_settings_file_replaced)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    std::string cfg = getfile(b.d / "q.cfg");
    replace(b, "q.cfg", cfg);
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:02")); })) << f.err();
    runresult r = runcmd(b.d.path, "XDG_CONFIG_HOME=cfg " QUILLON_SH " --new q", true);
    EXPECT_NE(r.out.find("holds the lock on q.cfg"), std::string::npos) << r.out;

    putfile(b.d / "q.cfg.tmp", cfg);
    int fd = open((b.d / "q.cfg.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(std::rename((b.d / "q.cfg.tmp").c_str(), (b.d / "q.cfg").c_str()), 0);
    ASSERT_TRUE(waitfor([&] {
        return f.warned("quillon: q.cfg was replaced and another run holds its lock; the follow "
                        "waits until it ends\n");
    })) << f.err();
    append(b, "+ 18:03 Paged Sysop\n");
    close(fd);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:03")); })) << f.err();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(messages(b), 3u);
}

// The lock on MSGFAST.BBS held as another program holds it, while this lasts; taken once the
// follow has let go of it.
struct arealock {
    int fd;
    bool held;
    explicit arealock(const minibbs &b) : fd(open((b.d / fstpath).c_str(), O_RDWR | O_CLOEXEC))
    {
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        held = fd >= 0 && fcntl(fd, F_SETLKW, &l) == 0;
    }
    ~arealock() { let(); }
    void let()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

// Another program holding the area's lock: the wait is said once it has lasted a second,
// again in each later look where it happens. A stop asked while it waits ends the follow
// within a second, the match that waited not posted and the position not moved past it, so
// that the next run posts it.
TEST_P(follow, another_program_holds_the_area_lock)
{
    const std::string waiting = "quillon: waiting for the lock on BBS\\MSG\\MSGFAST.BBS, held by "
                                "another program\n";
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return getfile(b.d / fstpath).size() == 8; })) << f.err();
    {
        arealock other(b);
        ASSERT_TRUE(other.held);
        append(b, "+ 18:02 Paged Sysop\n");
        ASSERT_TRUE(waitfor([&] { return f.warned(waiting); })) << f.err();
    }
    ASSERT_TRUE(waitfor([&] { return messages(b) == 2; })) << f.err();
    // The position is saved after the message is posted.
    const std::string second = "offset " + std::to_string(call1.size() + 20) + "\n";
    ASSERT_TRUE(waitfor([&] { return getfile(b.d / "q.pos").find(second) != std::string::npos; }))
        << getfile(b.d / "q.pos");
    std::string pos = getfile(b.d / "q.pos");
    arealock other(b);
    ASSERT_TRUE(other.held);
    append(b, "+ 18:03 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return count(f.err(), waiting) == 2; })) << f.err();
    ASSERT_TRUE(f.said(report("John Smith", "18:03")));
    kill(f.pid, SIGTERM);
    // A second for the timer's tick, and a second's slack for a loaded machine.
    EXPECT_EQ(f.ended(2000), 0) << f.err();
    EXPECT_TRUE(f.warned("quillon: SIGTERM ends the follow of BBS\\BBS.LOG")) << f.err();
    EXPECT_EQ(messages(b), 2u) << "the match that waited is not posted";
    EXPECT_EQ(getfile(b.d / "q.pos"), pos) << "nor is the position moved past it";
    other.let();
    EXPECT_EQ(newrun(b), report("John Smith", "18:03"));
    EXPECT_EQ(messages(b), 3u);
}

// The drive map changed under a follow: the paths it gives are taken from the next look on.
// A map under which the settings' files lie on a drive not mapped, or one that cannot be
// read, leaves the map before in force, with a warning.
TEST_P(follow, a_drive_map_changed_under_it)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    putfile(b.d / "bbs/config.ezy", configezy("D:\\MSG\\", "BBS\\"));
    for (const char *dir : {"other", "other/msg", "other/msg/area1", "cfg", "cfg/quillon"})
        mkdir((b.d / dir).c_str(), 0777);
    putfile(b.d / "cfg/quillon/drives", "D: " + b.d / "bbs" + "\n");
    auto posted = [&](const char *root) {
        std::string h = getfile(b.d / (std::string(root) + "/msg/area1/MSGH042.BBS"));
        return h == "<missing>" ? 0 : h.size() / 186;
    };
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return posted("bbs") == 1; })) << f.err();

    // The message base moved to another disk, and D: mapped there.
    replace(b, "cfg/quillon/drives", "D: " + b.d / "other" + "\n");
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return posted("other") == 1; })) << f.err();

    replace(b, "cfg/quillon/drives", "C: " + b.d / "bbs" + "\n");
    ASSERT_TRUE(waitfor([&] {
        return f.warned("quillon: cfg/quillon/drives changed, but the settings cannot be used "
                        "with it; the drive map read before stays in force\n");
    })) << f.err();
    EXPECT_TRUE(f.warned("quillon: drive D: is not mapped; map it in cfg/quillon/drives\n"))
        << f.err();
    append(b, "+ 18:03 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return posted("other") == 2; })) << f.err();

    std::remove((b.d / "cfg/quillon/drives").c_str());
    ASSERT_TRUE(waitfor([&] {
        return f.warned("quillon: cfg/quillon/drives changed but cannot be read (No such file or "
                        "directory); the drive map read before stays in force\n");
    })) << f.err();
    append(b, "+ 18:04 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return posted("other") == 3; })) << f.err();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(posted("bbs"), 1u);
    EXPECT_EQ(count(f.out(), "BBS main node number: "), 1u) << "the same settings: no summary";
}

// What cannot be opened or written under a running follow: a USERS.BBS that cannot be
// opened keeps the old one in use; a log or BASE.pos that cannot be opened or written ends
// it with status 1.
TEST_P(follow, files_that_cannot_be_opened_or_written)
{
    {
        minibbs b(call1, "Paged Sysop", "@", callers);
        bgrun f = start(b);
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
        std::rename((b.d / "bbs/users.bbs").c_str(), (b.d / "bbs/users.old").c_str());
        mkdir((b.d / "bbs/users.bbs").c_str(), 0777);
        ASSERT_TRUE(waitfor([&] {
            return f.warned("quillon: BBS\\USERS.BBS names another file now, which cannot be "
                            "opened; the one opened before stays in use\n");
        })) << f.err();
        append(b, "+ 18:02 Paged Sysop\n");
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:02")); })) << f.err();
        EXPECT_EQ(f.stop(), 0);
    }
    {
        minibbs b(call1, "Paged Sysop", "@", callers);
        bgrun f = start(b);
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
        std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/bbs.1").c_str());
        mkdir((b.d / "bbs/bbs.log").c_str(), 0777);
        EXPECT_EQ(f.ended(), 1) << f.err();
        EXPECT_TRUE(f.said("Error Opening BBS\\BBS.LOG\n\r")) << f.out();
    }
    {
        minibbs b(call1, "Paged Sysop", "@", callers);
        bgrun f = start(b);
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
        std::remove((b.d / "q.pos").c_str());
        mkdir((b.d / "q.pos").c_str(), 0777);
        append(b, "+ 18:02 Paged Sysop\n");
        EXPECT_EQ(f.ended(), 1) << f.err();
        EXPECT_TRUE(f.said("Error Writing q.pos\n\r")) << f.out();
        EXPECT_TRUE(f.warned("quillon: q.pos: Is a directory\n")) << f.err();
        EXPECT_EQ(messages(b), 1u) << "found before the match is posted";
        EXPECT_FALSE(f.said(report("John Smith", "18:02")));
    }
}

// A call appended, the log renamed and a new one created within a millisecond, again and
// again, each new log beginning with the same banner line: every call is posted once, and the
// follow never takes a rotation it handled for another log.
TEST_P(follow, rotations_within_a_millisecond)
{
    const bool poll = GetParam() != inotify;
    const int rounds = longrun() ? (poll ? 30 : 500) : (poll ? 3 : 20);
    const std::string banner = "----------  14-Dec-26  Harbour Lights BBS, node 1\r\n";
    minibbs b(banner, "Paged Sysop", "@", callers);
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return fileexists(b.d / "q.pos"); })) << f.err();
    std::string want;
    for (int i = 0; i < rounds; i++) {
        std::string at = "18:" + std::to_string(10 + i % 50) + ":" + std::to_string(10 + i / 50);
        append(b, "+ 18:00:00 User: John Smith at 2400\r\n> " + at +
                      " Paged Sysop\r\n- 18:30:00 User logged off\r\n");
        std::string old = b.d / ("bbs/bbs." + std::to_string(i));
        ASSERT_EQ(std::rename((b.d / "bbs/bbs.log").c_str(), old.c_str()), 0);
        putfile(b.d / "bbs/bbs.log", banner);
        want += report("John Smith", at);
        // The follow must hold the new log before it is rotated in turn: a log that comes
        // and goes between two looks is known to nothing.
        ASSERT_TRUE(waitfor([&] {
            return messages(b) == (size_t)i + 1 &&
                   count(f.err(), " was rotated: ") == (size_t)i + 1;
        })) << "round "
            << i << ": " << f.err();
    }
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(reports(f.out()), want);
    EXPECT_EQ(messages(b), (size_t)rounds);
    EXPECT_EQ(f.err().find("is not the log"), std::string::npos) << f.err();
    EXPECT_EQ(newrun(b), "");
    std::cout << rounds << " rotations within a millisecond followed\n";
}

// Started before its log exists (or its log's directory): it says so once, waits, and starts
// when the log appears.
TEST_P(follow, started_before_its_log_exists)
{
    for (const char *path : {"BBS\\BBS.LOG", "BBS\\LOGS\\BBS.LOG"}) {
        minibbs b("", "Paged Sysop", "@", callers);
        std::remove((b.d / "bbs/bbs.log").c_str());
        b.settings({path, "BBS\\", "42", "Y", "@", "N", "N", "Paged Sysop"});
        bgrun f = start(b, "follow", -1, "--follow q");
        std::string said =
            std::string("quillon: ") + path + " does not exist yet; the follow waits for it\n";
        ASSERT_TRUE(waitfor([&] { return f.warned(said); })) << path << ": " << f.err();
        EXPECT_TRUE(f.said("BBS main node number: ")) << "the summary first";
        EXPECT_FALSE(f.said("Error Opening")) << f.out();
        bool sub = std::string(path).find("LOGS") != std::string::npos;
        if (sub) mkdir((b.d / "bbs/logs").c_str(), 0777);
        putfile(b.d / (sub ? "bbs/logs/bbs.log" : "bbs/bbs.log"), call1);
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); }))
            << path << ": all of it is new since the follow began: " << f.err();
        EXPECT_EQ(f.stop(), 0) << f.err();
        EXPECT_EQ(count(f.err(), said), 1u) << f.err();
        EXPECT_TRUE(f.warned(std::string("quillon: q.pos holds no position yet: taking ") + path +
                             " from its start, since it appeared after the follow started\n"))
            << f.err();
        EXPECT_EQ(messages(b), 1u) << path;
    }
    // A plain run and --new still end at once.
    minibbs b("", "Paged Sysop", "@", callers);
    std::remove((b.d / "bbs/bbs.log").c_str());
    for (const char *args : {"q", "--new q"}) {
        runresult r = b.run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_TRUE(r.out.ends_with("Error Opening BBS\\BBS.LOG\n\r")) << args << r.out;
    }
}

// While the log's path names no file (the log renamed away, or its directory), the file held
// open may still gain lines; they are taken, and so is the new log once it is there. A path
// that cannot be looked at for another cause (a file where its directory was) ends the follow.
TEST_P(follow, the_old_file_is_followed_while_the_path_names_none)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    mkdir((b.d / "bbs/logs").c_str(), 0777);
    std::rename((b.d / "bbs/bbs.log").c_str(), (b.d / "bbs/logs/bbs.log").c_str());
    b.settings({"BBS\\LOGS\\BBS.LOG", "BBS\\", "42", "Y", "@", "N", "N", "Paged Sysop"});
    bgrun f = start(b);
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:01")); })) << f.err();
    struct {
        const char *from, *to; // what is renamed away
        const char *held;      // the held file's name then
    } moves[] = {
        {"bbs/logs/bbs.log", "bbs/logs/bbs.1", "bbs/logs/bbs.1"},
        {"bbs/logs", "bbs/logs.old", "bbs/logs.old/bbs.log"},
    };
    int n = 2;
    for (auto &m : moves) {
        ASSERT_EQ(std::rename((b.d / m.from).c_str(), (b.d / m.to).c_str()), 0);
        append(b, "+ 18:0" + std::to_string(n) + " Paged Sysop\n", m.held);
        ASSERT_TRUE(waitfor([&] {
            return f.said(report("John Smith", "18:0" + std::to_string(n)));
        })) << m.from
            << ": " << f.err();
        n++;
        mkdir((b.d / "bbs/logs").c_str(), 0777);
        putfile(b.d / "bbs/logs/bbs.log", call1);
        ASSERT_TRUE(waitfor([&] { return messages(b) == (size_t)n; })) << m.from << f.err();
    }
    ASSERT_EQ(std::rename((b.d / "bbs/logs").c_str(), (b.d / "bbs/logs.2").c_str()), 0);
    putfile(b.d / "bbs/logs", "a file where the directory was");
    EXPECT_EQ(f.ended(), 1) << f.err();
    EXPECT_TRUE(f.said("Error Opening BBS\\LOGS\\BBS.LOG\n\r")) << f.out();
    EXPECT_EQ(messages(b), 4u);
}

// BASE.cfg changed under the follow to name a log at another path: the rest of the log it
// held is taken, then the new log from its end, or from its start when it appears only
// later; the follow goes on, with status 0 at its end, and a --new run after it goes on in
// the new log.
TEST_P(follow, a_log_at_another_path)
{
    for (bool there : {true, false}) {
        std::string name = there ? "the new log there" : "the new log made later";
        minibbs b(call1, "Paged Sysop", "@", callers);
        bgrun f = start(b, "follow", -1, "--follow q");
        ASSERT_TRUE(follows(f, "BBS\\BBS.LOG", call1.size())) << f.err();
        if (there) putfile(b.d / "bbs/other.log", call2);
        append(b, "+ 18:07 Paged Sysop\n");
        b.settings({"BBS\\OTHER.LOG", "BBS\\", "42", "Y", "@", "N", "N", "Paged Sysop"});
        ASSERT_TRUE(waitfor([&] { return f.warned("quillon: q.cfg names another log now: "); }))
            << name << f.err();
        EXPECT_TRUE(f.warned("quillon: q.cfg names another log now: BBS\\OTHER.LOG, not "
                             "BBS\\BBS.LOG, in which q.pos holds the position; what BBS\\BBS.LOG "
                             "gained since is taken first, then BBS\\OTHER.LOG " +
                             std::string(there ? "from its end (--from-start takes it from its "
                                                 "start)\n"
                                               : "from its start when it appears\n")))
            << name << f.err();
        ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:07")); })) << name;
        if (!there) {
            ASSERT_TRUE(waitfor([&] {
                return f.warned("quillon: BBS\\OTHER.LOG does not exist yet; the follow waits "
                                "for it\n");
            })) << name
                << f.err();
            putfile(b.d / "bbs/other.log", call2);
            ASSERT_TRUE(waitfor([&] {
                return f.said(report("Anna Maria Berg", "19:05", "15-Dec-26"));
            })) << name
                << f.err();
        }
        ASSERT_TRUE(follows(f, "BBS\\OTHER.LOG", there ? call2.size() : 0)) << name << f.err();
        append(b, "+ 19:09 Paged Sysop\r\n", "bbs/other.log");
        ASSERT_TRUE(waitfor([&] {
            return f.said(report("Anna Maria Berg", "19:09", "15-Dec-26"));
        })) << name
            << f.err();
        EXPECT_EQ(f.stop(), 0) << name << f.err();
        EXPECT_EQ(reports(f.out()),
                  report("John Smith", "18:07") +
                      (there ? "" : report("Anna Maria Berg", "19:05", "15-Dec-26")) +
                      report("Anna Maria Berg", "19:09", "15-Dec-26"))
            << name;
        EXPECT_EQ(messages(b), there ? 2u : 3u) << name;
        append(b, "+ 19:10 Paged Sysop\r\n", "bbs/other.log");
        EXPECT_EQ(newrun(b), report("Anna Maria Berg", "19:10", "15-Dec-26")) << name;
    }
}

// Item 1 changed while no follow ran: the follow started then holds the new log, and takes
// the old log's rest from its path first.
TEST_P(follow, a_log_at_another_path_named_before_it_started)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    ASSERT_EQ(b.run("--mark q").status, 0);
    append(b, "+ 18:07 Paged Sysop\n");
    putfile(b.d / "bbs/other.log", call2);
    b.settings({"BBS\\OTHER.LOG", "BBS\\", "42", "Y", "@", "N", "N", "Paged Sysop"});
    bgrun f = start(b, "follow", -1, "--follow q");
    ASSERT_TRUE(follows(f, "BBS\\OTHER.LOG", call2.size())) << f.err();
    EXPECT_TRUE(f.warned("what BBS\\BBS.LOG gained since is taken first, then BBS\\OTHER.LOG "
                         "from its end"))
        << f.err();
    append(b, "+ 19:09 Paged Sysop\r\n", "bbs/other.log");
    ASSERT_TRUE(waitfor([&] { return f.said(report("Anna Maria Berg", "19:09", "15-Dec-26")); }))
        << f.err();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(reports(f.out()),
              report("John Smith", "18:07") + report("Anna Maria Berg", "19:09", "15-Dec-26"));
    EXPECT_EQ(messages(b), 2u);
}

// --quiet under a follow: the reports alone on standard output; no start line, no reload
// line and no summary again on standard error; a failure said as ever.
TEST_P(follow, quiet)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    ASSERT_EQ(b.run("--mark q").status, 0);
    bgrun f = start(b, "follow", -1, "--follow --quiet q");
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return f.said(report("John Smith", "18:02")); })) << f.err();
    b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "Y", "@", "N", "N", "Downloaded"});
    // The new search string in force shows in what it reports.
    ASSERT_TRUE(waitfor([&] {
        append(b, "+ 18:03 Downloaded X.ZIP\n");
        return waitfor(
            [&] { return f.said(report("John Smith", "18:03", "14-Dec-26", "Downloaded")); }, 300);
    })) << f.err();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(f.out().find("BBS main node number: "), std::string::npos) << f.out();
    EXPECT_EQ(f.out(), reports("BBS main node number: \n" + f.out())) << "the reports alone";
    EXPECT_EQ(f.err(), "quillon: SIGTERM ends the follow of BBS\\BBS.LOG; the position is kept "
                       "in q.pos\n");
}

static size_t descriptors(pid_t pid)
{
    size_t n = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// BASE.cfg saved by a rename, a hundred times: the follow takes the lock on each new file and
// lets go of the one before, so its descriptors do not grow with the saves.
TEST(followfiles, descriptors_after_saves_of_the_settings_by_rename)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    bgrun f(b, "--follow --from-start q", "follow");
    ASSERT_TRUE(waitfor([&] { return messages(b) == 1; })) << f.err();
    size_t before = descriptors(f.pid);
    ASSERT_GT(before, 0u);
    std::string cfg = getfile(b.d / "q.cfg");
    for (int i = 0; i < 100; i++) {
        replace(b, "q.cfg", cfg);
        ASSERT_TRUE(waitfor([&] { return lockedby(f.pid, b.d / "q.cfg", "FLOCK"); }))
            << i << f.err();
    }
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return messages(b) == 2; })) << f.err();
    EXPECT_LE(descriptors(f.pid), before + 3);
    EXPECT_EQ(f.stop(), 0) << f.err();
}

// Each open of a path ending in alt/users.bbs, counted in the file "useropens" of the run's
// directory.
static int countedopen(const char *path, int how, unsigned perm, FileInfo *fi)
{
    if (std::string(path).ends_with("alt/users.bbs")) {
        int fd = open("useropens", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)!write(fd, "o", 1);
            close(fd);
        }
    }
    return osdefault.open(path, how, perm, fi);
}

// Settings that name another USERS.BBS: the follow opens it once, as it reads them, and looks
// the callers up in it.
TEST(followfiles, a_user_file_named_anew_is_opened_once)
{
    minibbs b(call1, "Paged Sysop", "@", callers);
    mkdir((b.d / "alt").c_str(), 0777);
    putfile(b.d / "alt/config.ezy", configezy("BBS\\MSG\\", "ALT\\"));
    putfile(b.d / "alt/constant.ezy", getfile(b.d / "bbs/constant.ezy"));
    putfile(b.d / "alt/users.bbs", usersbbs(callers));
    bgrun f(b, "--follow --from-start q --poll", [] {
        lookms = 20;
        os.open = countedopen;
    });
    ASSERT_TRUE(waitfor([&] { return messages(b) == 1; })) << f.err();
    b.settings({"BBS\\BBS.LOG", "ALT\\", "42", "Y", "@", "N", "N", "Paged Sysop"});
    ASSERT_TRUE(waitfor([&] { return f.warned("quillon: q.cfg changed: settings read again\n"); }))
        << f.err();
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return messages(b) == 2; })) << f.err();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(getfile(b.d / "useropens"), "o");
}

// A USERS.BBS too large for the index is said of once for each file: one put in its place
// under the follow is said of again, the same file at a later match is not.
TEST(followfiles, a_user_file_too_large_for_the_index)
{
    const std::string toolarge = "quillon: BBS\\USERS.BBS is too large for the index; every lookup "
                                 "reads it from the start\n";
    minibbs b(call1, "Paged Sysop", "@", callers);
    auto large = [&](const std::string &path) {
        putfile(path, usersbbs(callers));
        ASSERT_EQ(truncate(path.c_str(), 200ll << 30), 0);
    };
    large(b.d / "bbs/users.bbs");
    bgrun f(b, "--follow --from-start q", "follow");
    ASSERT_TRUE(waitfor([&] { return messages(b) == 1; })) << f.err();
    large(b.d / "bbs/users.new");
    ASSERT_EQ(std::rename((b.d / "bbs/users.new").c_str(), (b.d / "bbs/users.bbs").c_str()), 0);
    append(b, "+ 18:02 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return messages(b) == 2; })) << f.err();
    append(b, "+ 18:03 Paged Sysop\n");
    ASSERT_TRUE(waitfor([&] { return messages(b) == 3; })) << f.err();
    EXPECT_EQ(f.stop(), 0) << f.err();
    EXPECT_EQ(count(f.err(), toolarge), 2u) << f.err();
}
