// The posting stopped or failed at each of its system calls: a child runs the scanner run
// in-process with the posting's calls of the platform table set, dies after a chosen record or has
// a chosen write or sync fail. A stop leaves only what the BBS reads safely, and the next run
// appends after it; a failure takes the message back and names its cause.
#include "msgarea.h"
#include "msgbase/post.h"
#include "os/os.h"
#include "quillon.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

// What the child does at the posting's calls; set before the fork. Calls count from 0 over
// the run, of the area's files (*.BBS) only.
static int stopafter = -1; // the record after which the child dies
static int failwrite = -1; // the write call that fails
static bool halfbefore;    // the write call before it writes only half its bytes
static size_t intruder;    // bytes another program appends to the file just before that
static int failsync = -1;  // the fdatasync call that fails
static int faildir = -1;   // the directory fsync that fails
static int failerr;        // with this errno
static size_t killheader;  // the bytes of a header written before the child dies in its write
static int headers;        // header writes so far
static int killwhich;      // which header write, counting from 0

static int records, writes, syncs, dirs;

static void stop(postrecord)
{
    if (records++ == stopafter) _exit(9);
}

static ptrdiff_t fakewrite(int fd, const void *p, size_t n)
{
    if (!named(fd, ".BBS")) return write(fd, p, n);
    int c = writes++;
    if (killheader && n == 186 && headers++ == killwhich) {
        (void)!write(fd, p, killheader);
        _exit(9);
    }
    if (c + 1 == failwrite && halfbefore) return write(fd, p, n / 2);
    if (c != failwrite) return write(fd, p, n);
    if (intruder) (void)!write(fd, std::string(intruder, 'i').data(), intruder);
    errno = failerr;
    return -1;
}

static int fakesync(int fd)
{
    if (!named(fd, ".BBS") || syncs++ != failsync) return fdatasync(fd);
    errno = failerr;
    return -1;
}

static int fakedir(const char *dir)
{
    if (dirs++ != faildir) return osdefault.syncdir(dir);
    errno = failerr;
    return -1;
}

// The scanner run on b in a child with the posting's calls as set: its exit status, 9 when
// it was stopped at a crash point. Its screen output goes to out.txt, its errors to err.txt.
static int runchild(const minibbs &b)
{
    pid_t pid = fork();
    if (pid == 0) {
        int out = open((b.d / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open((b.d / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(b.d.path.c_str()) != 0)
            _exit(126);
        setenv("XDG_CONFIG_HOME", "cfg", 1);
        os.write = fakewrite;
        os.datasync = fakesync;
        os.syncdir = fakedir;
        recordwritten = stop;
        char a0[] = "quillon", a1[] = "q";
        char *argv[] = {a0, a1, nullptr};
        int rc = quillon(2, argv);
        std::fflush(nullptr);
        _exit(rc);
    }
    int st;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

static void plain()
{
    stopafter = failwrite = failsync = faildir = -1;
    halfbefore = false;
    intruder = 0;
    killheader = 0;
    headers = killwhich = 0;
}

static const std::string log1 =
    "---------- 14-Dec-26\n+ 18:02 User: John Smith at 2400\n+ 18:05 Paged Sysop\n";
enum { textlen = 62 }; // the text record of q.lgc with the tagline

static size_t sizeof_(const minibbs &b, const char *p)
{
    return getfile(b.d / p).size();
}

TEST(crashpoints, a_stop_after_each_record)
{
    struct {
        const char *mode;
        int stop;
        size_t hdr, txt, fst;
        std::string trace; // the lister's line for what the stop left, or ""
    } cases[] = {
        {"@", 0, 0, textlen, 0,
         "interrupted: bbs/msg/area1/MSGT042.BBS: 62 bytes at 0 belong to no message"},
        {"@", 1, 186, textlen, 0, "interrupted: message 1 has no index entry"},
        {"@", 2, 186, textlen, 8, ""},
        {"&", 3, 186, 2 * textlen, 8,
         "interrupted: bbs/msg/area1/MSGT042.BBS: 62 bytes at 62 belong to no message"},
        {"&", 4, 372, 2 * textlen, 8, "interrupted: message 2 has no index entry"},
        {"&", 5, 372, 2 * textlen, 16, ""},
    };
    for (auto &c : cases) {
        std::string name = std::string(c.mode) + " stopped after record " + std::to_string(c.stop);
        minibbs b(log1, "Paged Sysop", c.mode);
        if (*c.mode == '&') emptyarea(b); // mode "@" creates the area
        plain();
        stopafter = c.stop;
        EXPECT_EQ(runchild(b), 9) << name;
        EXPECT_EQ(sizeof_(b, hdrpath), c.hdr) << name;
        EXPECT_EQ(sizeof_(b, txtpath), c.txt) << name;
        EXPECT_EQ(sizeof_(b, fstpath), c.fst) << name;
        EXPECT_EQ(breach(b), "") << name;
        std::string out;
        EXPECT_EQ(listarea(b, &out), 0) << name << "\n" << out;
        out = "\n" + out;
        if (!c.trace.empty()) {
            EXPECT_NE(out.find("\n" + c.trace + " (left by an interrupted post)\n"),
                      std::string::npos)
                << name << "\n"
                << out;
        } else {
            EXPECT_EQ(out.find("interrupted"), std::string::npos) << name << "\n" << out;
        }

        // The next run appends after what the stop left.
        plain();
        EXPECT_EQ(runchild(b), 0) << name << getfile(b.d / "err.txt");
        size_t more = *c.mode == '&' ? 2 : 1;
        EXPECT_EQ(sizeof_(b, hdrpath), c.hdr + more * 186) << name;
        EXPECT_EQ(sizeof_(b, txtpath), c.txt + more * textlen) << name;
        EXPECT_EQ(sizeof_(b, fstpath), c.fst + more * 8) << name;
        std::vector<idx> ix = readindex(b.d);
        EXPECT_EQ(ix.back().number, (c.hdr + more * 186) / 186) << name;
        EXPECT_EQ(breach(b), "") << name;
        EXPECT_EQ(listarea(b, &out), 0) << name << "\n" << out;
        out = "\n" + out;
        if (!c.trace.empty()) {
            EXPECT_NE(out.find("\n" + c.trace + " (left by an interrupted post)\n"),
                      std::string::npos)
                << name << "\n"
                << out;
        }
    }
}

// A kill inside Quillon's own header write, after part of the header reached the file: the
// next run of the base cuts exactly that part off, says so, and posts.
TEST(crashpoints, a_kill_inside_the_header)
{
    for (const char *mode : {"@", "&"})
        for (size_t k : {5, 24, 100, 185}) {
            std::string name = std::string(mode) + ", killed after " + std::to_string(k) + " bytes";
            minibbs b(log1, "Paged Sysop", mode);
            if (*mode == '&') emptyarea(b);
            plain();
            killheader = k;
            size_t before = *mode == '&' ? 1 : 0; // messages before the killed one
            killwhich = (int)before;
            size_t at = 186 * before;
            EXPECT_EQ(runchild(b), 9) << name;
            ASSERT_EQ(sizeof_(b, hdrpath), at + k) << name;

            plain();
            EXPECT_EQ(runchild(b), 0) << name << getfile(b.d / "err.txt");
            EXPECT_NE(getfile(b.d / "err.txt")
                          .find("quillon: BBS\\MSG\\AREA1\\MSGH042.BBS ended in " +
                                std::to_string(k) +
                                " bytes of a header that an interrupted post left; they were cut "
                                "off\n"),
                      std::string::npos)
                << name << "\n"
                << getfile(b.d / "err.txt");
            size_t more = *mode == '&' ? 2 : 1;
            EXPECT_EQ(sizeof_(b, hdrpath), at + more * 186) << name;
            std::vector<idx> ix = readindex(b.d);
            ASSERT_EQ(ix.size(), before + more) << name;
            EXPECT_EQ(ix.back().number, before + more) << name;
            EXPECT_EQ(breach(b), "") << name;
            std::string out;
            EXPECT_EQ(listarea(b, &out), 0) << name << "\n" << out;
        }
}

// The cut of Quillon's own torn header cannot be made durable: "Error Writing" names the
// header file, nothing is posted, and the next run posts into the area as it is then.
TEST(crashpoints, the_cut_of_a_torn_header_cannot_be_made_durable)
{
    minibbs b(log1, "Paged Sysop", "@");
    plain();
    killheader = 24;
    EXPECT_EQ(runchild(b), 9);
    ASSERT_EQ(sizeof_(b, hdrpath), 24u);

    plain();
    failsync = 0;
    failerr = EIO;
    EXPECT_EQ(runchild(b), 1) << getfile(b.d / "err.txt");
    EXPECT_NE(getfile(b.d / "out.txt").find("Error Writing BBS\\MSG\\AREA1\\MSGH042.BBS\n"),
              std::string::npos)
        << getfile(b.d / "out.txt");
    EXPECT_NE(getfile(b.d / "err.txt")
                  .find("quillon: BBS\\MSG\\AREA1\\MSGH042.BBS: Input/output error\n"),
              std::string::npos)
        << getfile(b.d / "err.txt");
    EXPECT_EQ(getfile(b.d / "err.txt").find("they were cut off"), std::string::npos)
        << getfile(b.d / "err.txt");
    EXPECT_EQ(readindex(b.d).size(), 0u);

    plain();
    EXPECT_EQ(runchild(b), 0) << getfile(b.d / "err.txt");
    EXPECT_EQ(sizeof_(b, hdrpath), 186u);
    EXPECT_EQ(readindex(b.d).size(), 1u);
    EXPECT_EQ(breach(b), "");
    std::string out;
    EXPECT_EQ(listarea(b, &out), 0) << out;
}

// One message of four text bytes to an empty To name, with its index entry.
static void onemessage(const minibbs &b)
{
    std::string h(186, '\0'), e(8, '\0');
    h[8] = 4;
    for (size_t o : {41, 77}) h.replace(o + 1, 35, std::string(35, ' '));
    h.replace(114, 72, std::string(72, ' '));
    for (int k = 0; k < 4; k++) e[k] = (char)(crc("") >> 8 * k);
    e[4] = 42;
    e[6] = 1;
    putfile(b.d / hdrpath, h);
    putfile(b.d / txtpath, std::string("abc") + '\0');
    putfile(b.d / fstpath, e);
}

TEST(crashpoints, a_failed_write_or_sync_takes_the_message_back)
{
    const std::string h = "BBS\\MSG\\AREA1\\MSGH042.BBS", t = "BBS\\MSG\\AREA1\\MSGT042.BBS",
                      f = "BBS\\MSG\\MSGFAST.BBS";
    struct {
        const char *name;
        int write, sync; // the calls that fail
        bool half;       // the write writes half the record, and the rest fails
        int err;
        std::string file; // the file named
        size_t kept;      // messages of the match that stay
    } cases[] = {
        {"the text cannot be written", 0, -1, false, EIO, t, 0},
        {"the header cannot be written", 1, -1, false, ENOSPC, h, 0},
        {"the index entry cannot be written", 2, -1, false, EDQUOT, f, 0},
        {"half a text, then a full disk", 0, -1, true, ENOSPC, t, 0},
        {"half a header, then a full disk", 1, -1, true, ENOSPC, h, 0},
        {"the second message's index entry", 5, -1, false, EFBIG, f, 1},
        {"the text cannot be made durable", -1, 0, false, EIO, t, 0},
        {"the header cannot be made durable", -1, 1, false, EIO, h, 0},
        {"the index entry cannot be made durable", -1, 2, false, EIO, f, 0},
        {"the second message's header cannot be made durable", -1, 4, false, EIO, h, 1},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop", "&");
        onemessage(b);
        plain();
        failwrite = c.write;
        halfbefore = c.half;
        failsync = c.sync;
        failerr = c.err;
        if (c.half) failwrite++; // the call for the rest of the record
        EXPECT_EQ(runchild(b), 1) << c.name;
        EXPECT_TRUE(getfile(b.d / "out.txt").ends_with("Error Writing " + c.file + "\n"))
            << c.name << "\n"
            << getfile(b.d / "out.txt");
        EXPECT_EQ(untallied(getfile(b.d / "err.txt")),
                  "quillon: " + c.file + ": " + std::strerror(c.err) + "\n")
            << c.name;
        EXPECT_EQ(sizeof_(b, hdrpath), 186 * (1 + c.kept)) << c.name;
        EXPECT_EQ(sizeof_(b, txtpath), 4 + textlen * c.kept) << c.name;
        EXPECT_EQ(sizeof_(b, fstpath), 8 * (1 + c.kept)) << c.name;
        EXPECT_EQ(breach(b), "") << c.name;
        std::string out;
        EXPECT_EQ(listarea(b, &out), 0) << c.name << "\n" << out;
        EXPECT_EQ(out.find("interrupted"), std::string::npos) << c.name << "\n" << out;
        // A header taken back is no longer noted: another program's header at its place is
        // not Quillon's.
        std::string note = getfile(b.d / "q.hdr");
        EXPECT_TRUE(note == "<missing>" || note.find("\nheader none\n") != std::string::npos)
            << c.name << "\n"
            << note;
    }
}

// Taking a message back fails as well: the file is named, and what it could not undo said.
TEST(crashpoints, the_message_cannot_be_taken_back)
{
    const std::string h = "BBS\\MSG\\AREA1\\MSGH042.BBS", f = "BBS\\MSG\\MSGFAST.BBS";
    struct {
        const char *name;
        int write, sync;
        size_t intruder;
        std::string err;
        size_t hdr; // the header file's size afterwards
    } cases[] = {
        {"the header cut back but not made durable", 2, 2, 0,
         "quillon: " + f + ": No space left on device\nquillon: " + h +
             ": No space left on device\n",
         186},
        {"another program appended to the header file", 1, -1, 500,
         "quillon: " + h + ": No space left on device\nquillon: " + h +
             " has grown by 500 bytes meanwhile, more than this message; another program writes "
             "there without the lock\n",
         186 + 500},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop", "&");
        onemessage(b);
        plain();
        failwrite = c.write;
        failsync = c.sync;
        intruder = c.intruder;
        failerr = ENOSPC;
        EXPECT_EQ(runchild(b), 1) << c.name;
        std::string out = getfile(b.d / "out.txt");
        EXPECT_TRUE(out.ends_with("Error Restoring " + h + " after a failed write\n"))
            << c.name << "\n"
            << out;
        EXPECT_EQ(untallied(getfile(b.d / "err.txt")), c.err) << c.name;
        EXPECT_EQ(sizeof_(b, hdrpath), c.hdr) << c.name;
        EXPECT_EQ(sizeof_(b, txtpath), 4u) << c.name << ": the text is taken back all the same";
        EXPECT_EQ(sizeof_(b, fstpath), 8u) << c.name;
    }
}

// Mode "@" makes the directory entry of every file it creates durable before posting.
TEST(crashpoints, the_directory_of_a_new_file)
{
    struct {
        const char *name;
        std::vector<const char *> present;
        int fail;
        std::string file;
    } cases[] = {
        {"the header file's directory", {}, 0, "BBS\\MSG\\AREA1\\MSGH042.BBS"},
        {"the text file's directory", {}, 1, "BBS\\MSG\\AREA1\\MSGT042.BBS"},
        {"the index's directory", {}, 2, "BBS\\MSG\\MSGFAST.BBS"},
        {"only the new index", {hdrpath, txtpath}, 0, "BBS\\MSG\\MSGFAST.BBS"},
    };
    for (auto &c : cases) {
        minibbs b(log1, "Paged Sysop", "@");
        for (const char *p : c.present) putfile(b.d / p, "");
        plain();
        faildir = c.fail;
        failerr = EIO;
        EXPECT_EQ(runchild(b), 1) << c.name;
        EXPECT_TRUE(getfile(b.d / "out.txt").ends_with("Error Writing " + c.file + "\n")) << c.name;
        EXPECT_EQ(untallied(getfile(b.d / "err.txt")),
                  "quillon: " + c.file + ": Input/output error\n")
            << c.name;
        for (const char *p : {hdrpath, txtpath, fstpath})
            EXPECT_EQ(getfile(b.d / p), "") << c.name << ": created empty, nothing posted";
    }
    // Files that exist already need no directory sync: failing one would go unnoticed.
    minibbs b(log1, "Paged Sysop", "@");
    emptyarea(b);
    plain();
    faildir = 0;
    failerr = EIO;
    EXPECT_EQ(runchild(b), 0) << getfile(b.d / "err.txt");
    EXPECT_EQ(sizeof_(b, fstpath), 8u);
}
