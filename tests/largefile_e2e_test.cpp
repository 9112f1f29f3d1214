// Files past the offsets a 32-bit long can hold, through the real binary: a log of more
// than 4 GiB taken on with --new, and an area whose text file is near its 4 GiB limit
// posted into and listed. The files are sparse: their holes cost no disk and are never read.
#include "bbsfiles.h"

#include "pos/posfile.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const hdrpath = "bbs/msg/area1/MSGH042.BBS";
static const char *const txtpath = "bbs/msg/area1/MSGT042.BBS";

static const std::string head = "---------- 14-Dec-26\n+ 18:00 User: John Smith at 2400\n"
                                "+ 18:01 Paged Sysop\n";
static const std::string before = "---------- 15-Dec-26\n+ 19:00 User: Kurt Vogel at 9600\n"
                                  "+ 19:05 Paged Sysop\n+ 19:06 Paged Sysop\n";
static const std::string added = "---------- 16-Dec-26\n+ 20:00 User: John Smith at 2400\n"
                                 "+ 20:01 Paged Sysop\n+ 20:09 Logged off\n";
static const std::vector<std::pair<std::string, std::string>> callers = {{"John Smith", "Jo"},
                                                                         {"Kurt Vogel", "KV"}};

// CRC-32 as the position file's checksums take it, worked out bit by bit.
static uint32_t crc32of(const std::string &bytes)
{
    uint32_t v = 0xFFFFFFFF;
    for (char c : bytes) {
        v ^= (unsigned char)c;
        for (int k = 0; k < 8; k++) v = v & 1 ? v >> 1 ^ 0xEDB88320 : v >> 1;
    }
    return ~v;
}

static std::string readat(const std::string &path, off_t at, size_t n)
{
    std::string s(n, '\0');
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(pread(fd, s.data(), n, at), (ssize_t)n) << path << " at " << at;
    close(fd);
    return s;
}

static void appendto(const std::string &path, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size()) << path;
    close(fd);
}

static off_t sizeof_(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

static std::string hex8(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The position file a run would keep at the end of the log's present lines, inside the
// section of caller first last on date: the identity worked out from the file itself.
static std::string posfile(const std::string &log, const std::string &date,
                           const std::string &first, const std::string &last)
{
    struct stat st;
    EXPECT_EQ(stat(log.c_str(), &st), 0);
    off_t at = st.st_size;
    return "quillon position 1\nlog BBS\\\\BBS.LOG\noffset " + std::to_string(at) +
           "\nsection 1\ndate " + date + "\nufname " + first + "\nulname " + last +
           "\nulname2 \nulname3 \nhead " + hex8(crc32of(readat(log, 0, 4096))) + "\ntail " +
           hex8(crc32of(readat(log, at - 4096, 4096))) + "\ndevice " +
           std::to_string((unsigned long long)st.st_dev) + "\ninode " +
           std::to_string((unsigned long long)st.st_ino) + "\n";
}

// A log of more than 4 GiB, its calls at the start and in its last part: --new goes on
// from a position above 4 GiB, posts exactly what was added and keeps the new end.
TEST(largefile, new_run_in_a_log_past_4_gib)
{
    minibbs b(head, "Paged Sysop", "@", callers);
    const std::string log = b.d / "bbs/bbs.log";
    const off_t hole = ((off_t)1 << 32) + 12345;
    ASSERT_EQ(truncate(log.c_str(), hole), 0);
    appendto(log, before);
    putfile(b.d / "q.pos", posfile(log, "15-Dec-26", "Kurt", "Vogel"));
    appendto(log, added);

    runresult r = b.run("--new q");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.ends_with("John Smith matched \"Paged Sysop\" on 16-Dec-26 at 20:01\n\r"))
        << r.out;
    EXPECT_EQ(r.out.find("Kurt Vogel matched"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("14-Dec-26 at 18:01"), std::string::npos) << r.out;
    // The position kept: the fields of the first version's text above, and the last bytes
    // taken, the log's last 256.
    LogPos kept, end;
    PosFile pf;
    std::string why;
    ASSERT_EQ(readpos((b.d / "q.pos").c_str(), kept, pf, why), pos_read) << why;
    ASSERT_TRUE(parsepos(posfile(log, "16-Dec-26", "John", "Smith"), end, why)) << why;
    std::string last = readat(log, sizeof_(log) - 256, 256);
    end.id.nkept = 256;
    std::memcpy(end.id.kept, last.data(), 256);
    end.id.mtime = kept.id.mtime;
    EXPECT_NE(kept.id.mtime, 0u) << "the log's modification time at the save";
    EXPECT_EQ(formatpos(kept), formatpos(end));
    EXPECT_EQ(sizeof_(log), hole + (off_t)(before.size() + added.size()));

    // What it posted: the messages a run over the added call alone posts.
    minibbs alone(added, "Paged Sysop", "@", callers);
    ASSERT_EQ(alone.run().status, 0);
    std::string got = getfile(b.d / hdrpath), want = getfile(alone.d / hdrpath);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(getfile(b.d / txtpath), getfile(alone.d / txtpath));
    for (size_t at = 0; at < got.size(); at += 186) // the headers but for their times
        EXPECT_EQ(got.substr(at, 33) + got.substr(at + 41, 145),
                  want.substr(at, 33) + want.substr(at + 41, 145));
}

// The lister's messages, from the first header on, without the times they were posted at.
static std::string messages(const std::string &listing)
{
    std::string out;
    size_t at = listing.find("=== Message 1 ===");
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        end = end == std::string::npos ? listing.size() : end + 1;
        std::string line = listing.substr(at, end - at);
        if (!line.starts_with("Posted:") && !line.starts_with("interrupted:")) out += line;
        at = end;
    }
    return out;
}

// An area whose text file holds a little less than 4 GiB: two messages posted after it,
// their headers pointing past 4 GiB - 4 KiB, and the lister reads them there.
TEST(largefile, posting_and_listing_near_the_text_files_4_gib)
{
    minibbs b(head, "Paged Sysop", "@", callers);
    const off_t start = ((off_t)1 << 32) - 4096;
    putfile(b.d / hdrpath, "");
    putfile(b.d / txtpath, "");
    putfile(b.d / "bbs/msg/MSGFAST.BBS", "");
    ASSERT_EQ(truncate((b.d / txtpath).c_str(), start), 0);
    ASSERT_EQ(b.run().status, 0);
    ASSERT_EQ(b.run().status, 0);

    minibbs plain(head, "Paged Sysop", "@", callers);
    ASSERT_EQ(plain.run().status, 0);
    ASSERT_EQ(plain.run().status, 0);
    std::string text = getfile(plain.d / txtpath), hdr = getfile(b.d / hdrpath);
    ASSERT_EQ(hdr.size(), 2 * 186u);
    const size_t len = text.size() / 2;
    EXPECT_EQ(u32(hdr, 4), (uint32_t)start);
    EXPECT_EQ(u32(hdr, 186 + 4), (uint32_t)(start + (off_t)len));
    EXPECT_EQ(sizeof_(b.d / txtpath), start + (off_t)text.size());
    EXPECT_EQ(readat(b.d / txtpath, start, text.size()), text);

    runresult r = runcmd(b.d.path, MSGLIST_SH " -f bbs/msg/MSGFAST.BBS " + std::string(hdrpath));
    runresult want =
        runcmd(plain.d.path, MSGLIST_SH " -f bbs/msg/MSGFAST.BBS " + std::string(hdrpath));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("interrupted: bbs/msg/area1/MSGT042.BBS: 4294963200 bytes at 0 belong "
                         "to no message (left by an interrupted post)\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("2 messages in bbs/msg/area1/MSGH042.BBS; all records agree; "
                                "left by interrupted posts: 4294963200 bytes of text in 1 place "
                                "that no header points at\n"))
        << r.out;
    std::string shown = messages(r.out), plainshown = messages(want.out);
    EXPECT_EQ(shown.substr(0, shown.rfind("2 messages")),
              plainshown.substr(0, plainshown.rfind("2 messages")));
}
