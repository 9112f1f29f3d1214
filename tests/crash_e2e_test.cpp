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
            // the file leaves part of it; the next run, whose note in q.hdr names that header,
            // cuts it off before it posts.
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
