// SIGKILL at random moments while a run posts many messages, in modes "@" and "&": after
// every kill the area holds only what the BBS reads safely, checked by the message lister
// and by the test's own reader, and the next run appends cleanly after what it left.
#include "longrun.h"
#include "msgarea.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>

enum { matches = 200 };
static const int kills = longrun() ? 200 : 20; // per mode

static pid_t startrun(const minibbs &b)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(b.d.path.c_str()) != 0)
            _exit(126);
        setenv("XDG_CONFIG_HOME", "cfg", 1);
        execbuilt(QUILLON_BIN, {"q"});
    }
    return pid;
}

static off_t sizeof_(const minibbs &b, const char *p)
{
    struct stat st;
    return stat((b.d / p).c_str(), &st) == 0 ? st.st_size : 0;
}

using stamp = std::chrono::steady_clock::time_point;
static stamp now()
{
    return std::chrono::steady_clock::now();
}

// Kills the run once it is posting, a random moment up to 3 ms after its first record
// reached the area. False when the run never began to post within 20 seconds.
static bool killposting(const minibbs &b, pid_t pid, rng &r)
{
    off_t txt = sizeof_(b, txtpath);
    stamp limit = now() + std::chrono::seconds(20);
    while (sizeof_(b, txtpath) == txt && waitpid(pid, nullptr, WNOHANG) == 0)
        if (now() > limit) break;
    bool posting = sizeof_(b, txtpath) != txt;
    stamp at = now() + std::chrono::microseconds(r.below(3000));
    while (now() < at) {
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return posting;
}

TEST(crash, kills_while_posting)
{
    std::string log = "---------- 14-Dec-26\n+ 18:00 User: John Smith\n";
    for (int i = 0; i < matches; i++) log += "+ 18:" + std::to_string(i) + " Paged Sysop\n";
    for (const char *mode : {"@", "&"}) {
        minibbs b(log, "Paged Sysop", mode);
        b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "N", mode, "N", "N", "Paged Sysop"});
        if (*mode == '&') emptyarea(b); // mode "@" creates the area on its first run
        rng r{(uint64_t)*mode};
        size_t traces = 0, seen = 0; // kills that left a new trace; traces listed so far
        size_t torn = 0;             // kills that left part of a header
        for (int k = 0; k < kills; k++) {
            ASSERT_TRUE(killposting(b, startrun(b), r)) << mode << " kill " << k;
            // A kill that lands while the kernel copies a header across a page boundary of
            // the file leaves part of it; the next run cuts it off before it posts.
            std::string broken = breach(b);
            if (broken == "the header file ends in part of a header") {
                torn++;
                continue;
            }
            ASSERT_EQ(broken, "") << mode << " after kill " << k;
            std::string out;
            ASSERT_EQ(listarea(b, &out), 0) << mode << " after kill " << k << "\n" << out;
            size_t n = 0;
            for (size_t at = 0; (at = out.find("interrupted: ", at)) != std::string::npos; at++)
                n++;
            if (n > seen) traces++;
            seen = n;
        }
        std::cout << kills << " kills in mode " << mode << ", " << traces
                  << " left a new trace of an interrupted post, " << torn << " part of a header\n";

        // The next run posts all of its messages after what the kills left.
        size_t before = (size_t)sizeof_(b, hdrpath) / 186;
        runresult run = b.run();
        EXPECT_EQ(run.status, 0) << mode;
        size_t posted = matches * (*mode == '&' ? 2 : 1);
        EXPECT_EQ((size_t)sizeof_(b, hdrpath) / 186, before + posted) << mode;
        EXPECT_EQ(breach(b), "") << mode;
        std::vector<idx> ix = readindex(b.d);
        ASSERT_GE(ix.size(), posted) << mode;
        for (size_t i = 0; i < posted; i++)
            EXPECT_EQ(ix[ix.size() - posted + i].number, before + i + 1) << mode;
        EXPECT_EQ(listarea(b), 0) << mode;
    }
}

// Part of a header at the header file's end, as such a kill leaves it (the file ends where
// its pages meet): the next run cuts it off before it posts (a dry run says it would); bytes
// that are no header of an interrupted post are damage, as before.
TEST(crash, part_of_a_header_left_by_a_kill)
{
    std::string log = "---------- 14-Dec-26\n+ 18:00 User: John Smith\n+ 18:01 Paged Sysop\n";
    minibbs b(log, "Paged Sysop", "@");
    ASSERT_EQ(b.run().status, 0);
    const std::string hdr = getfile(b.d / hdrpath);
    ASSERT_EQ(hdr.size(), 186u);
    // Whole headers up to where a header crosses a page boundary, and the bytes of the next
    // one up to that boundary (at least its reply links and the start of its text).
    size_t page = (size_t)sysconf(_SC_PAGESIZE), end = page;
    while (end % 186 < 8) end += page;
    size_t whole = end / 186, tail = end % 186;
    std::string headers;
    for (size_t i = 0; i < whole; i++) headers += hdr;
    const std::string torn = headers + hdr.substr(0, tail);
    // Standard output and error together.
    auto run = [&](const std::string &args) {
        return runcmd(b.d.path, "XDG_CONFIG_HOME=cfg " QUILLON_SH " " + args, true);
    };
    const std::string left = "MSGH042.BBS ends in " + std::to_string(tail) +
                             " bytes of a header that an interrupted post left; ";

    putfile(b.d / hdrpath, torn);
    runresult dry = run("--dry-run q");
    EXPECT_EQ(dry.status, 0) << dry.out;
    EXPECT_NE(dry.out.find(left + "a run that posts cuts them off\n"), std::string::npos)
        << dry.out;
    EXPECT_EQ(getfile(b.d / hdrpath), torn) << "the dry run writes nothing";

    runresult mended = run("q");
    EXPECT_EQ(mended.status, 0) << mended.out;
    EXPECT_NE(mended.out.find("MSGH042.BBS ended in " + std::to_string(tail) +
                              " bytes of a header that an interrupted post left; they were cut "
                              "off\n"),
              std::string::npos)
        << mended.out;
    EXPECT_EQ(sizeof_(b, hdrpath), (off_t)((whole + 1) * 186));
    EXPECT_EQ(getfile(b.d / hdrpath).substr(0, headers.size()), headers) << "the rest kept";
    std::vector<idx> ix = readindex(b.d);
    ASSERT_EQ(ix.size(), 2u);
    EXPECT_EQ(ix[1].number, whole + 1);

    // Bytes that begin otherwise (reply links set), or that do not end where pages meet, were
    // not left by an interrupted post.
    std::string linked = torn;
    linked[whole * 186] = 7;
    for (const std::string &f : {linked, headers + hdr.substr(0, tail + 1)}) {
        putfile(b.d / hdrpath, f);
        runresult refused = run("q");
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_NE(refused.out.find("bytes that are not a whole header"), std::string::npos)
            << refused.out;
        EXPECT_EQ(getfile(b.d / hdrpath), f) << "nothing cut, nothing posted";
    }
}
