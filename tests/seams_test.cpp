// Failures of the host that a test cannot bring about from outside, made through the
// library's seams in an in-process run: inotify that cannot be had, a read of the BBS log
// that fails, a file system that refuses locks.
#include "follow/watch.h"
#include "inproc.h"
#include "msgarea.h"

#include <cerrno>
#include <cstring>

static const std::string call1 =
    "---------- 14-Dec-26\n+ 18:00 User: John Smith at 2400\n+ 18:01 Paged Sysop\n";

static size_t messages(const minibbs &b)
{
    std::string h = getfile(b.d / hdrpath);
    return h == "<missing>" ? 0 : h.size() / 186;
}

static size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

static void append(const minibbs &b, const std::string &bytes)
{
    FILE *f = std::fopen((b.d / "bbs/bbs.log").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

static int failerr; // the errno the seam's failure gives

static int noinotify(int)
{
    errno = failerr;
    return -1;
}

// Without inotify the follow looks once a second, and still posts what the log gains.
TEST(seams, a_follow_without_inotify)
{
    for (int err : {EMFILE, ENOSYS}) {
        minibbs b(call1, "Paged Sysop", "@");
        inproc q(b, "--follow q", [err] {
            failerr = err;
            inotifyinit = noinotify;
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
