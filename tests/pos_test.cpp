// The position file, its atomic replacement, the log's identity, the end of its complete
// lines and the lock of a base.
#include "bbsfiles.h"
#include "longrun.h"

#include "base/crc.h"
#include "os/os.h"

#include "dos/dfile.h"
#include "pos/identity.h"
#include "pos/keptbytes.h"
#include "pos/lastline.h"
#include "pos/lock.h"
#include "pos/posfile.h"
#include "pos/slots.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>

// A position whose values strain the text format. The offset needs more than 32 bits, the inode is
// the largest 64-bit number, the tail checksum has leading zeros, the path holds backslashes, and
// ulname2 and ulname3 stay empty from the zeroing at the start. Several tests edit the text made
// from it by searching for these very values, so a change here reaches them.
static LogPos samplepos()
{
    LogPos p = {};
    std::strcpy(p.log, "C:\\BBS\\EZY.LOG");
    p.pos = 123456789012;
    p.st.uflag = 1;
    std::strcpy(p.st.date, "14-Dec-26");
    std::strcpy(p.st.ufname, "John");
    std::strcpy(p.st.ulname, "Smith");
    p.id.head = 0xDEADBEEF;
    p.id.tail = 0x0000001F;
    p.id.dev = 2049;
    p.id.ino = 18446744073709551615ull;
    // "Sysop" and the four bytes after it make 9. One of them is zero, so the count must be kept
    // apart from the bytes and memcpy used: a string copy would stop after the line feed.
    p.id.nkept = 9;
    std::memcpy(p.id.kept, "Sysop\r\n\0\\", 9);
    p.id.mtime = 1767225600123456789ull;
    // In order: device, inode, offset, size, modification time and the time seen, as the late-
    // lines of the text below show.
    p.late = {2049, 1318007, 4096, 5000, 1767225600223456789ull, 1767225600};
    return p;
}

// Compares field by field, so a failure names the field that differs. The checks are EXPECT and
// not ASSERT, so one run reports each difference.
static void expectsame(const LogPos &a, const LogPos &b)
{
    EXPECT_STREQ(a.log, b.log);
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.st.uflag, b.st.uflag);
    EXPECT_STREQ(a.st.date, b.st.date);
    EXPECT_STREQ(a.st.ufname, b.st.ufname);
    EXPECT_STREQ(a.st.ulname, b.st.ulname);
    EXPECT_STREQ(a.st.ulname2, b.st.ulname2);
    EXPECT_STREQ(a.st.ulname3, b.st.ulname3);
    EXPECT_EQ(a.id.head, b.id.head);
    EXPECT_EQ(a.id.tail, b.id.tail);
    EXPECT_EQ(a.id.dev, b.id.dev);
    EXPECT_EQ(a.id.ino, b.id.ino);
    // The strings are built with their lengths, so zero bytes are compared too and a differing
    // nkept shows up. What lies in kept beyond nkept carries no meaning and is left out.
    EXPECT_EQ(std::string((const char *)a.id.kept, a.id.nkept),
              std::string((const char *)b.id.kept, b.id.nkept));
    EXPECT_EQ(a.id.mtime, b.id.mtime);
    EXPECT_EQ(a.late.dev, b.late.dev);
    EXPECT_EQ(a.late.ino, b.late.ino);
    EXPECT_EQ(a.late.pos, b.late.pos);
    EXPECT_EQ(a.late.size, b.late.size);
    EXPECT_EQ(a.late.mtime, b.late.mtime);
    EXPECT_EQ(a.late.seen, b.late.seen);
}

// readpos and writepos for a test that needs nothing of the file's slots: each write makes
// the file anew, as for a run's first save.
static int readp(const std::string &name, LogPos &p, std::string &why)
{
    PosFile pf;
    return readpos(name.c_str(), p, pf, why);
}

// at comes back naming the path a failure concerns, which is the position file or its temporary;
// the tests below check both.
static bool writep(const std::string &name, const LogPos &p, std::string &at)
{
    PosFile pf = {};
    return writepos(name.c_str(), p, pf, at);
}

TEST(posfile, text_byte_for_byte)
{
    // The order of the lines is part of the format, and the line counts in the messages tested
    // below rest on it. An empty value keeps the blank after its keyword, as in "ulname2 ".
    // Checksums are written as eight capital hex digits with leading zeros. In values a backslash
    // is doubled, and a carriage return, a line feed and a zero byte become \x0D, \x0A and \x00.
    EXPECT_EQ(formatpos(samplepos()), "quillon position 3\n"
                                      "log C:\\\\BBS\\\\EZY.LOG\n"
                                      "offset 123456789012\n"
                                      "section 1\n"
                                      "date 14-Dec-26\n"
                                      "ufname John\n"
                                      "ulname Smith\n"
                                      "ulname2 \n"
                                      "ulname3 \n"
                                      "head DEADBEEF\n"
                                      "tail 0000001F\n"
                                      "device 2049\n"
                                      "inode 18446744073709551615\n"
                                      "kept Sysop\\x0D\\x0A\\x00\\\\\n"
                                      "mtime 1767225600123456789\n"
                                      "late-device 2049\n"
                                      "late-inode 1318007\n"
                                      "late-offset 4096\n"
                                      "late-size 5000\n"
                                      "late-mtime 1767225600223456789\n"
                                      "late-seen 1767225600\n");
}

// A text of the first version keeps no last bytes, and reads as before.
TEST(posfile, the_first_version_is_read)
{
    LogPos p;
    std::string why;
    // The text is spelled out here and not derived from formatpos, so a change to the writer
    // cannot quietly change what counts as version 1. It ends after the inode, its 13th line.
    ASSERT_TRUE(parsepos("quillon position 1\nlog C:\\\\BBS\\\\EZY.LOG\noffset 1834221\n"
                         "section 1\ndate 14-Dec-26\nufname John\nulname Smith\nulname2 \n"
                         "ulname3 \nhead 3A5F09C2\ntail 91E07B44\ndevice 2049\ninode 1318003\n",
                         p, why))
        << why;
    EXPECT_STREQ(p.log, "C:\\BBS\\EZY.LOG");
    EXPECT_EQ(p.pos, 1834221);
    EXPECT_EQ(p.id.tail, 0x91E07B44u);
    EXPECT_EQ(p.id.ino, 1318003u);
    EXPECT_EQ(p.id.nkept, 0u);
}

// A text of the second version keeps no modification time: it reads as 0, not known.
TEST(posfile, the_second_version_is_read)
{
    std::string text = formatpos(samplepos());
    text.replace(text.find("position 3"), 10, "position 2");
    text.erase(text.find("mtime "));
    LogPos p;
    std::string why;
    ASSERT_TRUE(parsepos(text, p, why)) << why;
    EXPECT_EQ(p.id.nkept, 9u);
    EXPECT_EQ(p.id.mtime, 0u);
    EXPECT_EQ(p.late.ino, 0u);
}

TEST(posfile, every_byte_survives)
{
    LogPos p = samplepos();
    // The count starts at 1 because these fields are zero-terminated: a zero byte would end the
    // value instead of being part of it. The kept bytes further down have a length of their own
    // and do cover zero.
    for (int b = 1; b < 256; b++) {
        // Each field gets a value of the byte between others, and the byte alone.
        char v[4] = {'a', (char)b, 'z', 0};
        // With v as "a", the byte and "z", ulname2 and date hold the byte between letters. ulname3
        // starts at v + 1 and is cut after one character, so it holds the byte alone, where a
        // blank or a backslash has no neighbour to hide behind.
        std::strcpy(p.st.ulname2, v);
        std::strcpy(p.st.ulname3, v + 1);
        p.st.ulname3[1] = 0;
        std::strcpy(p.st.date, v);
        LogPos q;
        std::string why;
        std::string text = formatpos(p);
        ASSERT_TRUE(parsepos(text, q, why)) << b << ": " << why << "\n" << text;
        expectsame(p, q);
        // Whatever the value, the written text is printable ASCII and line feeds. Bytes above 127
        // fail one half of the test or the other, depending on whether char is signed, so an
        // unescaped one is caught either way.
        for (char c : text) EXPECT_TRUE(c == '\n' || (c > ' ' && c < 127) || c == ' ') << b;
    }
    // The kept bytes: every byte, the zero byte too, and as many as are kept.
    for (int b = 0; b < 256; b++) p.id.kept[b] = (unsigned char)b;
    // The largest count allowed. The sample's offset is far larger, so the rule that no more bytes
    // are kept than lie before the offset still holds and the text can be read back.
    p.id.nkept = keptspan;
    // slotcap - 1 characters and the terminating zero fill the field exactly, the longest value it
    // can take.
    std::memset(p.st.ufname, 'x', slotcap - 1);
    p.st.ufname[slotcap - 1] = 0;
    LogPos q;
    std::string why;
    ASSERT_TRUE(parsepos(formatpos(p), q, why)) << why;
    expectsame(p, q);
}

// The longest text a position can have fits a slot, with room to spare.
TEST(posfile, the_longest_position_fits_a_slot)
{
    LogPos p = samplepos();
    // Byte 1 is written as \x01, four characters for one, the longest form an escape takes. Zero
    // would do the same but would end the path, so it is used only for the kept bytes below.
    std::memset(p.log, 1, sizeof p.log - 1);
    p.log[sizeof p.log - 1] = 0;
    for (char *f : {p.st.date, p.st.ufname, p.st.ulname, p.st.ulname2, p.st.ulname3}) {
        std::memset(f, 1, slotcap - 1);
        f[slotcap - 1] = 0;
    }
    // The largest offset has 19 digits and the largest device and inode numbers have 20, the
    // widest these lines can get.
    p.pos = INT64_MAX;
    p.id.dev = p.id.ino = UINT64_MAX;
    std::memset(p.id.kept, 0, keptspan);
    p.id.nkept = keptspan;
    // The sequence number is at its maximum too, so the slot's own ending is as long as it can be.
    // makeslot must still return exactly slotsize bytes, and readslot must give back the same text
    // and number.
    std::string slot = makeslot(formatpos(p), UINT64_MAX);
    ASSERT_EQ(slot.size(), (size_t)slotsize) << formatpos(p).size();
    std::string text, why;
    uint64_t seq;
    ASSERT_TRUE(readslot(slot.data(), text, seq, why)) << why;
    EXPECT_EQ(text, formatpos(p));
    EXPECT_EQ(seq, UINT64_MAX);
    // makeslot answers an oversized text with an empty string. It does not cut the text, which
    // would give a slot that looks whole and holds a damaged position.
    EXPECT_EQ(makeslot(std::string(slotsize, 'x'), 1), "") << "a text too long for a slot";
}

TEST(posfile, damaged_texts)
{
    std::string good = formatpos(samplepos());
    auto edit = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct {
        std::string text;
        // A part of the message is enough, so the text cut in half need not say at which line it
        // ends. Lines count from 1 with the version line. The numbers sit on the limits:
        // 9223372036854775808 is one more than a signed 64-bit offset holds, 18446744073709551616
        // one more than an unsigned inode. Version 31 shows that the number is read to its end,
        // and offset 8 is one short of the 9 bytes kept.
        const char *why;
    } cases[] = {
        {"", "not a Quillon position file"},
        {"hello\n", "not a Quillon position file"},
        {edit("position 3", "position 4"), "written by another version of Quillon"},
        {edit("position 3", "position 31"), "written by another version of Quillon"},
        {good.substr(0, good.size() - 1), "line 21: missing or cut short"},
        {good.substr(0, good.find("kept ")), "line 14: missing or cut short"},
        {good.substr(0, good.size() / 2), "missing or cut short"},
        {good.substr(0, good.find("mtime ")), "line 15: missing or cut short"},
        {edit("mtime 1", "mtime x"), "line 15: a number expected"},
        {good.substr(0, good.find("late-seen")), "line 21: missing or cut short"},
        {edit("late-offset 4096", "late-offset -1"), "line 18: a number expected"},
        {edit("late-offset 4096", "late-offset 9223372036854775808"),
         "line 18: a number out of range"},
        {good + "more\n", "line 22: more than the file should hold"},
        {edit("offset 1", "offset -1"), "line 3: a number expected"},
        {edit("offset 1", "offset x1"), "line 3: a number expected"},
        {edit("offset 123456789012", "offset "), "line 3: a number expected"},
        {edit("offset 123456789012", "offset 99999999999999999999"),
         "line 3: a number out of range"},
        {edit("offset 123456789012", "offset 9223372036854775808"),
         "line 3: a number out of range"},
        {edit("section 1", "section 2"), "line 4: 0 or 1 expected"},
        {edit("section 1", "section"), "line 4: \"section\" expected"},
        {edit("date 14", "dat 14"), "line 5: \"date\" expected"},
        {edit("John", "Jo hn"), "line 6: a byte that should have been escaped"},
        {edit("John", "Jo\thn"), "line 6: a byte that should have been escaped"},
        {edit("John", "Jo\xe9hn"), "line 6: a byte that should have been escaped"},
        {edit("John", "Jo\\hn"), "line 6: a backslash that escapes nothing"},
        {edit("John", "Jo\\x4"), "line 6: a backslash that escapes nothing"},
        {edit("John", "J\\x00"), "line 6: a zero byte in a value"},
        {edit("John", std::string(slotcap, 'J')), "line 6: a value longer than the field"},
        {edit("head DEADBEEF", "head DEADBEEF0"), "line 10: a number out of range"},
        {edit("tail 0000001F", "tail G"), "line 11: a number expected"},
        {edit("log C:\\\\BBS\\\\EZY.LOG", "log "), "line 2: no log path"},
        {edit("inode 18446744073709551615", "inode 18446744073709551616"),
         "line 13: a number out of range"},
        {edit("kept Sysop", "kepd Sysop"), "line 14: \"kept\" expected"},
        {edit("kept Sysop", "kept " + std::string(keptspan, 'x') + "Sysop"),
         "line 14: a value longer than the field"},
        {edit("offset 123456789012", "offset 8"),
         "line 14: more bytes kept than lie before the offset"},
    };
    for (auto &c : cases) {
        LogPos p;
        std::string why;
        EXPECT_FALSE(parsepos(c.text, p, why)) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << "want: " << c.why << "\ngot:  " << why;
    }
}

TEST(posfile, read_and_write)
{
    tmpdir d;
    std::string name = d / "q.pos";
    LogPos p = samplepos(), q;
    std::string why;
    // A missing file has a result of its own, pos_none, apart from a damaged one (pos_bad) and one
    // that cannot be read (pos_unread).
    EXPECT_EQ(readp(name, q, why), pos_none);
    std::string at;
    ASSERT_TRUE(writep(name, p, at)) << at << ": " << std::strerror(errno);
    EXPECT_EQ(readp(name, q, why), pos_read) << why;
    expectsame(p, q);
    EXPECT_FALSE(temporaryleft(d)) << "the temporary file is renamed";

    // Two lines are a valid start of a version 1 text, so the complaint is about the third, which
    // should hold the offset.
    putfile(name, "quillon position 1\nlog x\n");
    EXPECT_EQ(readp(name, q, why), pos_bad);
    EXPECT_NE(why.find("line 3"), std::string::npos) << why;

    // Cleared before each exact comparison, so a message left over from the previous read cannot
    // pass for the new one.
    why.clear();
    // 131072 bytes. Such a file is refused for its length, with a message of its own, before the
    // question of whether it begins like a position file.
    putfile(name, std::string(1 << 17, 'x'));
    EXPECT_EQ(readp(name, q, why), pos_bad);
    EXPECT_EQ(why, "far longer than a position file");

    std::remove(name.c_str());
    mkdir(name.c_str(), 0777);
    why.clear();
    EXPECT_EQ(readp(name, q, why), pos_bad);
    EXPECT_EQ(why, "a directory, not a file");
    EXPECT_FALSE(writep(name, p, at)) << "a directory is not renamed over";
    // errno has to be checked straight after the call, and writepos has to bring it out unchanged
    // through any tidying up it does after the failure.
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(at, name) << "the message names the position file";
    EXPECT_FALSE(temporaryleft(d));

    why.clear();
    std::string unmapped = "Q:\\NODRIVE.POS";
    // Points the configuration directory at the test's own, so that a user's real configuration
    // cannot supply a drive Q and make the path valid. A name that cannot be resolved gives
    // pos_unread: nothing is known about whether the file exists, so pos_none would be wrong.
    setenv("XDG_CONFIG_HOME", d.path.c_str(), 1);
    EXPECT_EQ(readp(unmapped, q, why), pos_unread);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(writep(unmapped, p, at));
    EXPECT_EQ(at, unmapped);
    EXPECT_FALSE(writep(d / "nodir/q.pos", p, at));
    // The directory is missing, so the first thing to fail is creating the temporary, and at names
    // that. The characters after ".tmp." are chosen at run time, so the comparison stops before
    // them.
    EXPECT_EQ(at.rfind(d / "nodir/q.pos.tmp.", 0), 0u) << at;
    // The environment belongs to the whole process, and tests that run later would otherwise see
    // this directory.
    unsetenv("XDG_CONFIG_HOME");
}

TEST(posfile, found_case_insensitively)
{
    tmpdir d;
    LogPos p = samplepos(), q;
    std::string why;
    std::string at;
    ASSERT_TRUE(writep(d / "Q.POS", p, at));
    p.pos = 7;
    // The sample keeps 9 bytes, but only 7 can lie before offset 7. With nkept left at 9 the text
    // would be refused when it is read back.
    p.id.nkept = 0;
    ASSERT_TRUE(writep(d / "q.pos", p, at)) << "the existing Q.POS is replaced";
    EXPECT_EQ(readp(d / "Q.POS", q, why), pos_read) << why;
    EXPECT_EQ(q.pos, 7);
    EXPECT_FALSE(fileexists(d / "q.pos"));
}

// A write that fails half way (a file-size limit, as a full disk would) leaves the old
// file whole and no temporary file.
TEST(posfile, failed_write_keeps_the_old_file)
{
    tmpdir d;
    std::string name = d / "q.pos";
    LogPos p = samplepos();
    std::string at;
    ASSERT_TRUE(writep(name, p, at));
    std::string before = getfile(name);
    // The size limit and the ignored signal hold for a whole process, so they are set in a child.
    // The child leaves by _exit, which runs no destructors, so the directory d stays for the
    // parent to look at.
    pid_t pid = fork();
    if (pid == 0) {
        // By default this signal ends a process that writes past its file-size limit. Ignored, the
        // write fails with EFBIG instead and writepos gets to handle it.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {40, 40};
        setrlimit(RLIMIT_FSIZE, &rl);
        LogPos other = p;
        other.pos = 1;
        // The exit status tells the parent what happened: 0 for a failure with EFBIG as wanted, 1
        // for a write that succeeded, 2 for a failure of another kind.
        _exit(writep(name, other, at) ? 1 : errno == EFBIG ? 0 : 2);
    }
    int st;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(getfile(name), before);
    EXPECT_FALSE(temporaryleft(d));
}

// What a run killed or an older version left beside BASE.pos, and whatever a name chosen
// for the temporary already belongs to: the position is written all the same, never
// through it, and it is left as it was.
enum { plantfifo, plantdangling, plantlink, plantstale, plantdir };

static int planted = -1; // what the next name chosen for a temporary is made first
// Used in both directions: the test sets it to the path of the position file, and plantfirst
// overwrites it with the temporary's name at which it planted something.
static std::string plantedat;
static int fiforeader = -1;

// Stands in for os.open. When a new file is about to be created under a chosen name, it first puts
// something else there and then makes the real call, as if the name had been taken a moment
// before. Opens without os_new pass straight through.
static int plantfirst(const char *path, int how, unsigned perm, FileInfo *fi)
{
    if (!(how & os_new)) return osdefault.open(path, how, perm, fi); // not the temporary
    // Worked out before plantedat is overwritten further down, so the links lead to
    // "q.pos.target", the path at which the test later looks for stray writes.
    std::string target = plantedat + ".target";
    switch (planted) {
    case plantfifo:
        mkfifo(path, 0666);
        fiforeader = open(path, O_RDONLY | O_NONBLOCK); // a write there would not wait
        break;
    case plantdangling: symlink(target.c_str(), path); break;
    case plantlink:
        putfile(target, "target");
        symlink(target.c_str(), path);
        break;
    case plantstale: putfile(path, "stale stale stale"); break;
    case plantdir: mkdir(path, 0777); break;
    }
    if (planted >= 0) plantedat = path;
    // One name is spoiled and no more. The next attempt finds its name free; without this each
    // retry would be blocked and writepos could not succeed.
    planted = -1;
    return osdefault.open(path, how, perm, fi);
}

TEST(posfile, temporary_never_opened_through_what_has_its_name)
{
    for (int what : {plantfifo, plantdangling, plantlink, plantstale, plantdir}) {
        SCOPED_TRACE("planted " + std::to_string(what));
        tmpdir d;
        std::string name = d / "q.pos", at;
        mkfifo((name + ".new").c_str(), 0666); // the fixed name older versions used
        // Has the shape of a temporary's name and leads to a file that does not exist. Had it been
        // opened and followed, "elsewhere" would have been created, which is checked at the end of
        // the round.
        symlink((d / "elsewhere").c_str(), (d / "q.pos.tmp.AAAAAA").c_str());
        LogPos p = samplepos(), q;
        ASSERT_TRUE(writep(name, p, at));
        p.pos = 99;
        planted = what;
        plantedat = d / "q.pos";
        os.open = plantfirst;
        bool ok = writep(name, p, at);
        // The real functions are put back before the first check that can leave the test, so a
        // failure here does not hand plantfirst on to the tests that follow.
        osreset();
        ASSERT_TRUE(ok) << at << ": " << std::strerror(errno);
        std::string why;
        ASSERT_EQ(readp(name, q, why), pos_read) << why;
        EXPECT_EQ(q.pos, 99);
        EXPECT_NE(at, plantedat) << "another name was taken";
        struct stat st;
        // lstat looks at the link itself. stat would follow it and would fail on the dangling one.
        ASSERT_EQ(lstat(plantedat.c_str(), &st), 0) << "what had the name stays";
        // Indexed by the plant values, so the order must be that of the enum: FIFO, two symbolic
        // links, a regular file, a directory.
        const mode_t types[] = {S_IFIFO, S_IFLNK, S_IFLNK, S_IFREG, S_IFDIR};
        EXPECT_EQ(st.st_mode & S_IFMT, types[what]);
        if (what == plantfifo) {
            char c;
            // A read of 0 means that no writer has the FIFO open and nothing is waiting in it. The
            // descriptor does not block, so the test cannot hang here.
            EXPECT_EQ(read(fiforeader, &c, 1), 0) << "nothing written into the FIFO";
            close(fiforeader);
        }
        if (what == plantstale) {
            EXPECT_EQ(getfile(plantedat), "stale stale stale");
        }
        // getfile gives "<missing>" for a file that is not there. The dangling link must not have
        // had its target created through it, and the real link's target must still hold its old
        // text.
        EXPECT_EQ(getfile(d / "q.pos.target"), what == plantlink ? "target" : "<missing>");
        EXPECT_FALSE(fileexists(d / "elsewhere"));
        EXPECT_TRUE(fileexists(name + ".new"));
    }
}

// Builds n bytes of log lines that depend on the seed alone. A shorter text is therefore the
// beginning of a longer one with the same seed, which the copies of partial logs below rely on.
// The cut at n can fall inside a line, so the text need not end in a line feed.
static std::string logtext(size_t n, char seed)
{
    std::string s;
    rng r{(uint64_t)seed};
    while (s.size() < n) s += "+ 18:" + std::to_string(r.below(60)) + " line\r\n";
    s.resize(n);
    return s;
}

// ---- The two slots ------------------------------------------------------------------

static std::string slotof(const std::string &file, int k)
{
    // k counts from 0, while the test comments and the messages count from 1: slotof(file, 0) is
    // slot 1.
    return file.substr((size_t)k * slotsize, slotsize);
}

// The inode number tells a file written in place from one renamed over it, which the contents
// cannot show. 0 stands for a file that is not there.
static ino_t inodeof(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Made anew, the file holds the position in slot 1 and a blank slot 2; saved by a run that
// read it, each state goes in place into the slot that does not hold the newest.
TEST(slots, saves_go_into_the_slot_not_holding_the_newest)
{
    tmpdir d;
    std::string name = d / "q.pos", at, why;
    LogPos p = samplepos(), q;
    PosFile pf = {};
    ASSERT_TRUE(writepos(name.c_str(), p, pf, at)) << at << ": " << std::strerror(errno);
    std::string file = getfile(name);
    ASSERT_EQ(file.size(), (size_t)posfilesize);
    EXPECT_EQ(slotof(file, 0), makeslot(formatpos(p), 1));
    EXPECT_EQ(slotof(file, 1), blankslot());
    EXPECT_FALSE(temporaryleft(d));
    ino_t ino = inodeof(name);

    // rf learns from the read which slot holds the newest state, and each writepos in the loop
    // brings it up to date. The loop does not read into it again, so a save that failed to record
    // its slot would send the next one to the wrong place. The separate object named again checks
    // what is really in the file.
    PosFile rf;
    ASSERT_EQ(readpos(name.c_str(), q, rf, why), pos_read) << why;
    for (int i = 0; i < 3; i++) {
        p.pos = 1000 + i;
        ASSERT_TRUE(writepos(name.c_str(), p, rf, at)) << i << at;
        file = getfile(name);
        // Sequence 1 went into slot index 0, so the three saves go into index 1 with sequence 2,
        // index 0 with 3 and index 1 with 4.
        EXPECT_EQ(slotof(file, (i + 1) % 2), makeslot(formatpos(p), 2 + (uint64_t)i)) << i;
        EXPECT_NE(slotof(file, i % 2), slotof(file, (i + 1) % 2)) << i << ": the other stays";
        PosFile again;
        ASSERT_EQ(readpos(name.c_str(), q, again, why), pos_read) << why;
        EXPECT_EQ(q.pos, 1000 + i);
        EXPECT_EQ(again.seq, 2 + (uint64_t)i);
    }
    EXPECT_EQ(inodeof(name), ino) << "written in place";
    EXPECT_FALSE(temporaryleft(d));
    // The same state again writes nothing.
    std::string before = getfile(name);
    // p is unchanged since the last save, so the file must stay as it is to the byte: neither the
    // other slot nor the sequence number moves.
    ASSERT_TRUE(writepos(name.c_str(), p, rf, at));
    EXPECT_EQ(getfile(name), before);
}

// A file of the first version is read, and made anew as the two slots by the next save.
TEST(slots, a_file_of_the_first_version_is_made_anew)
{
    tmpdir d;
    std::string name = d / "q.pos", at, why;
    LogPos p = samplepos(), q;
    // Version 1 has no place for kept bytes, modification time or late data. They are zeroed so
    // that what is read back can equal p in each field.
    p.id.nkept = 0;
    p.id.mtime = 0;
    p.late = {};
    std::string text = formatpos(p);
    // The first line is 19 characters with its line feed. Cutting before "kept " afterwards leaves
    // the 13 lines of a version 1 text.
    text.replace(0, 19, "quillon position 1\n");
    putfile(name, text.substr(0, text.find("kept ")));
    PosFile pf;
    ASSERT_EQ(readpos(name.c_str(), q, pf, why), pos_read) << why;
    expectsame(p, q);
    // Such a file has no slots to write into. The flag sends the next save the other way, through
    // a temporary that is renamed over it.
    EXPECT_FALSE(pf.inplace);
    q.pos = 5;
    ASSERT_TRUE(writepos(name.c_str(), q, pf, at)) << at;
    EXPECT_EQ(getfile(name).size(), (size_t)posfilesize);
    EXPECT_EQ(readp(name, p, why), pos_read) << why;
    EXPECT_EQ(p.pos, 5);
    EXPECT_FALSE(temporaryleft(d));
}

// Two saves into a new position file: slot 1 holds the older (position 100), slot 2 the
// newer (200); p and pf are as the second left them.
static bool twosaves(const std::string &name, LogPos &p, PosFile &pf)
{
    // The same pf goes through both saves. The first makes the file with sequence 1; the second
    // finds in pf that it can write in place, and puts sequence 2 into the other slot.
    std::string at;
    p.pos = 100;
    if (!writepos(name.c_str(), p, pf, at)) return false;
    p.pos = 200;
    return writepos(name.c_str(), p, pf, at);
}

// Either slot damaged (a bad disk, a hand's edit): the other one is read. Both: an error
// that says what is wrong with each.
TEST(slots, the_newer_whole_slot_wins)
{
    tmpdir d;
    std::string name = d / "q.pos", at;
    LogPos p = samplepos();
    PosFile pf = {};
    ASSERT_TRUE(twosaves(name, p, pf));
    const std::string good = getfile(name);
    // Changes one byte in a copy of the whole file. Offset 30 lies in the text of slot 1 and
    // slotsize + 30 in that of slot 2; 2 * slotsize - 20 and - 2 fall into the sequence number and
    // checksum at the end of slot 2.
    auto damage = [&](size_t off, char c) {
        std::string f = good;
        f[off] = c;
        return f;
    };
    struct {
        const char *name;
        std::string file;
        long want; // -1: neither can be read
        const char *why;
    } cases[] = {
        {"both whole", good, 200, ""},
        {"the newer one's text", damage(slotsize + 30, 'Z'), 100, ""},
        {"the newer one's sequence number", damage(2 * slotsize - 20, 'x'), 100, ""},
        {"the newer one's checksum", damage(2 * slotsize - 2, 'G'), 100, ""},
        {"the older one's text", damage(30, 'Z'), 200, ""},
        {"the newer one blank", good.substr(0, slotsize) + blankslot(), 100, ""},
        {"both",
         damage(30, 'Z').substr(0, slotsize) + damage(2 * slotsize - 20, 'x').substr(slotsize), -1,
         "neither of its two slots is whole (slot 1: its checksum does not agree; slot 2: no "
         "sequence number and checksum at its end)"},
        {"both blank", blankslot() + blankslot(), -1, "not a Quillon position file"},
    };
    for (auto &c : cases) {
        putfile(name, c.file);
        LogPos q;
        std::string why;
        // The read has to tell the next save which slot to use. When the newer slot is damaged,
        // the older is now the newest whole one and must not be overwritten.
        PosFile rf;
        int got = readpos(name.c_str(), q, rf, why);
        if (c.want < 0) {
            EXPECT_EQ(got, pos_bad) << c.name;
            EXPECT_EQ(why, c.why) << c.name;
            continue;
        }
        ASSERT_EQ(got, pos_read) << c.name << ": " << why;
        EXPECT_EQ(q.pos, c.want) << c.name;
        // The next save goes into the damaged one, and the file is whole again.
        q.pos = 300;
        ASSERT_TRUE(writepos(name.c_str(), q, rf, at)) << c.name;
        EXPECT_EQ(readp(name, q, why), pos_read) << c.name << why;
        EXPECT_EQ(q.pos, 300) << c.name;
    }
}

// A save stopped after any number of bytes of its slot (a crash, a power cut) leaves the
// state before it, or the new one once its slot is whole; the next save goes on.
static size_t tearafter;

// Takes the place of os.pwrite in a child process: it writes the first tearafter bytes and ends
// the process on the spot, so writepos never resumes. Status 9 means stopped as planned, 8 that
// even those bytes could not be written.
static ptrdiff_t tornwrite(int fd, const void *buf, size_t n, int64_t at)
{
    size_t k = n < tearafter ? n : tearafter;
    if (k > 0 && pwrite(fd, buf, k, at) != (ssize_t)k) _exit(8);
    _exit(9);
}

TEST(slots, a_save_torn_at_every_byte)
{
    tmpdir d;
    std::string name = d / "q.pos", at;
    LogPos p = samplepos();
    PosFile pf = {};
    ASSERT_TRUE(twosaves(name, p, pf));
    const std::string before = getfile(name);
    LogPos third = p;
    third.pos = 300;
    // The third save carries sequence 3 and goes into slot 1, which holds sequence 1. The child
    // saves the position it read with the offset set to 300, which is the same state as third, so
    // these are the bytes it writes.
    const std::string newslot = makeslot(formatpos(third), 3); // into slot 1, the older

    const size_t step = longrun() ? 1 : 7;
    // Every byte count, the whole slot last; every seventh in the default run.
    const size_t whole = slotsize;
    // Advances by step but does not jump over the full size. With a slot of 100 bytes and steps of
    // 7, for example, 98 is followed by 100, and then 107 ends the loop.
    for (size_t k = 0; k <= whole; k = k < whole && k + step > whole ? whole : k + step) {
        putfile(name, before);
        pid_t pid = fork();
        // Status 7 means the file could not be read, and 0 that writepos came back without writing
        // through os.pwrite. The parent accepts 9 alone, so a save that takes some other path does
        // not slip through as a torn one.
        if (pid == 0) {
            LogPos q;
            PosFile rf;
            std::string why, where;
            if (readpos(name.c_str(), q, rf, why) != pos_read) _exit(7);
            tearafter = k;
            os.pwrite = tornwrite;
            q.pos = 300;
            writepos(name.c_str(), q, rf, where);
            _exit(0);
        }
        int st;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 9) << k << ": " << st;
        LogPos q;
        std::string why;
        ASSERT_EQ(readp(name, q, why), pos_read) << k << ": " << why;
        // The new state once the bytes written and those the slot held after them make it.
        EXPECT_EQ(q.pos, slotof(before, 0).substr(k) == newslot.substr(k) ? 300 : 200) << k;
        PosFile rf;
        // Read again, this time with a PosFile, so that the following save knows which slot
        // survived.
        ASSERT_EQ(readpos(name.c_str(), q, rf, why), pos_read);
        q.pos = 400;
        ASSERT_TRUE(writepos(name.c_str(), q, rf, at)) << k;
        ASSERT_EQ(readp(name, q, why), pos_read) << k << ": " << why;
        EXPECT_EQ(q.pos, 400) << k;
    }
}

// ---- The last bytes taken --------------------------------------------------------------

static ptrdiff_t failreads(int, void *, size_t, int64_t)
{
    // Sets errno as a failed pread does, so the test can check that findkept hands the cause on to
    // its caller.
    errno = EIO;
    return -1;
}

TEST(keptbytes, found_once_twice_or_nowhere)
{
    const std::string kept = logtext(256, 7);
    // Log lines contain no dots, so the filler cannot form a chance match with the kept bytes.
    const std::string fill = std::string(300000, '.');
    // Lays the 256 kept bytes over the filler at off, so the file stays 300000 bytes long unless b
    // is appended. Offset 131072 - 256 makes them end exactly at 131072, and 131072 - 100 puts 100
    // of them before that boundary and 156 after it.
    auto at = [&](size_t off, const std::string &b = "") {
        std::string f = fill;
        f.replace(off, kept.size(), kept);
        return f + b;
    };
    struct {
        const char *name;
        std::string file;
        int want;
        off_t at;
    } cases[] = {
        {"at the start", at(0), kept_once, 0},
        {"at the end", fill + kept, kept_once, (off_t)fill.size()},
        {"ending at a buffer's end", at(131072 - 256), kept_once, 131072 - 256},
        {"across two buffers", at(131072 - 100), kept_once, 131072 - 100},
        {"in the second buffer", at(131072 - 255 + 1), kept_once, 131072 - 254},
        {"twice, far apart", at(10, kept), kept_twice, -1},
        {"twice, overlapping", std::string(300, 'a'), kept_twice, -1},
        {"nowhere", fill, kept_none, -1},
        {"a file shorter than them", kept.substr(1), kept_none, -1},
        {"an empty file", "", kept_none, -1},
    };
    tmpdir d;
    for (auto &c : cases) {
        putfile(d / "log", c.file);
        int fd = open((d / "log").c_str(), O_RDONLY);
        off_t got = -1;
        // This row needs a pattern that can overlap itself: 256 times "a" fits into 300 of them at
        // 45 offsets. A search that went on after the end of its first match would find it once
        // and take it for unique.
        const std::string &k =
            std::string(c.name) == "twice, overlapping" ? std::string(256, 'a') : kept;
        EXPECT_EQ(findkept(fd, (const unsigned char *)k.data(), k.size(), got), c.want) << c.name;
        // The offset means something only when the place is unique. For the other results the
        // row's -1 is not compared.
        if (c.want == kept_once) {
            EXPECT_EQ(got, c.at) << c.name;
        }
        close(fd);
    }
    putfile(d / "log", at(5));
    int fd = open((d / "log").c_str(), O_RDONLY);
    off_t got;
    // Pattern lengths down to one byte must work. Neither the filler nor the log lines hold an
    // "x", while the dot occurs many times.
    EXPECT_EQ(findkept(fd, (const unsigned char *)"x", 1, got), kept_none) << "one byte";
    EXPECT_EQ(findkept(fd, (const unsigned char *)".", 1, got), kept_twice);
    os.pread = failreads;
    // A failed read must not be reported as kept_none, or a disk error would pass for a log that
    // no longer holds these bytes.
    EXPECT_EQ(findkept(fd, (const unsigned char *)kept.data(), kept.size(), got), kept_unread);
    EXPECT_EQ(errno, EIO);
    osreset();
    close(fd);
}

// ---- Identity ------------------------------------------------------------------------

static LogPos posin(const std::string &path, off_t pos)
{
    // Takes the identity of the log at path as a run that stopped at pos would. The path and the
    // section state stay empty, since decidelog is tested here on identity and offset. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    LogPos p = {};
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(takeid(fd, pos, p.id));
    close(fd);
    p.pos = pos;
    return p;
}

TEST(identity, checksums)
{
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits, so this pins the
    // variant and not just agreement with the loop below. No bytes give 0.
    EXPECT_EQ(crc32((const unsigned char *)"123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
    // Against the checksum worked out bit by bit, at every length around the eight bytes
    // taken at once.
    std::string bytes = logtext(200, 9);
    for (size_t n = 0; n <= bytes.size(); n++) {
        // The reference starts from all ones, shifts each byte out lowest bit first, and inverts
        // the result at the end. In the inner line the shift binds tighter than the exclusive or.
        uint32_t v = 0xFFFFFFFF;
        for (size_t i = 0; i < n; i++) {
            v ^= (unsigned char)bytes[i];
            for (int k = 0; k < 8; k++) v = v & 1 ? v >> 1 ^ 0xEDB88320u : v >> 1;
        }
        ASSERT_EQ(crc32((const unsigned char *)bytes.data(), n), ~v) << n;
    }
    tmpdir d;
    std::string text = logtext(10000, 1);
    putfile(d / "log", text);
    int fd = open((d / "log").c_str(), O_RDONLY);
    LogId id;
    const unsigned char *t = (const unsigned char *)text.data();
    // The head covers the first 4096 bytes and the tail the last 4096 before the position, both
    // shortened when there are fewer. At 5000 the tail begins at 5000 - 4096 = 904; up to 4096 the
    // two are the same stretch.
    struct {
        off_t pos;
        uint32_t head, tail;
    } cases[] = {
        {0, 0, 0},
        {100, crc32(t, 100), crc32(t, 100)},
        {4096, crc32(t, 4096), crc32(t, 4096)},
        {5000, crc32(t, 4096), crc32(t + 904, 4096)},
        {10000, crc32(t, 4096), crc32(t + 5904, 4096)},
    };
    for (auto &c : cases) {
        ASSERT_TRUE(takeid(fd, c.pos, id)) << c.pos;
        EXPECT_EQ(id.head, c.head) << c.pos;
        EXPECT_EQ(id.tail, c.tail) << c.pos;
    }
    // The file has 10000 bytes. A position at its very end is accepted and one byte further is
    // refused.
    EXPECT_FALSE(takeid(fd, 10001, id)) << "a file shorter than the position";
    EXPECT_FALSE(takeid(fd, -1, id));
    close(fd);
}

// A new file at the log's path: renamed over the old one, which is then nowhere (and its
// inode number not yet free for the new file), or with the old one renamed beside it.
static void replacelog(const tmpdir &d, const std::string &bytes, const char *old = nullptr)
{
    if (old) {
        std::rename((d / "log").c_str(), (d / old).c_str());
        putfile(d / "log", bytes);
        return;
    }
    putfile(d / "log.new", bytes);
    std::rename((d / "log.new").c_str(), (d / "log").c_str());
}

// What the log at the path is after each change, and which old file is found, with the
// position past the first 4 KiB, inside them (a banner line) and at 0.
TEST(identity, decisions)
{
    const std::string banner = "----------  14-Dec-26  Harbour Lights BBS, node 1\r\n";
    // 9000 bytes are more than twice 4096, so the head (0 to 4095) and the tail (4904 to 8999) do
    // not overlap and a row can damage one without the other.
    const std::string first = logtext(9000, 1);
    struct {
        const char *name;
        std::string log; // the log when the position was taken at its end
        void (*change)(const tmpdir &d, const std::string &log); // applied to d/log after
        logfate want;
        const char *old;          // the file whose rest comes first, when there is one
        // Cutting 1000 bytes off the head moves the position from 9000 to 8000, so the last bytes
        // taken begin at 8000 - keptspan. Cuts of 4500 and 2000 give 4500 and 7000 in the same
        // way.
        off_t at = -1;            // log_trimmed: where the last bytes taken begin
        std::string between = ""; // the logs between, oldest first, each name and a blank
        const char *rotdir = "";  // --rotated, below the test's directory
    } cases[] = {
        {"unchanged", first, [](const tmpdir &, const std::string &) {}, log_same, ""},
        {"grown", first,
         [](const tmpdir &d, const std::string &log) { putfile(d / "log", log + "more\n"); },
         log_same, ""},
        {"copy in its place (new inode)", first,
         [](const tmpdir &d, const std::string &log) { replacelog(d, log); }, log_same, ""},
        {"cut shorter", first,
         [](const tmpdir &d, const std::string &log) { putfile(d / "log", log.substr(0, 5000)); },
         log_other, ""},
        {"rewritten in place, same length", first,
         [](const tmpdir &d, const std::string &) { putfile(d / "log", logtext(9000, 2)); },
         log_other, ""},
        {"changed before the position, not in the last bytes taken", first,
         [](const tmpdir &d, const std::string &log) {
             // Byte 3000 belongs to the head alone. The head's checksum fails, but the last bytes
             // before the position are still found once, so reading can go on from there.
             std::string t = log;
             t[3000] ^= 1;
             putfile(d / "log", t);
         },
         log_trimmed, "", 9000 - keptspan},
        {"trimmed at its head, in place", first,
         [](const tmpdir &d, const std::string &log) { putfile(d / "log", log.substr(1000)); },
         log_trimmed, "", 8000 - keptspan},
        {"trimmed at its head, a new file moved over it", first,
         [](const tmpdir &d, const std::string &log) { replacelog(d, log.substr(4500) + "x\n"); },
         log_trimmed, "", 4500 - keptspan},
        {"the last bytes taken found twice", first,
         [](const tmpdir &d, const std::string &log) {
             // The last 1000 bytes now stand in the log twice. Either place could be the position,
             // so neither is chosen and the log counts as another one.
             putfile(d / "log", log.substr(1000) + log.substr(8000));
         },
         log_other, ""},
        {"changed within the tail only", first,
         [](const tmpdir &d, const std::string &log) {
             std::string t = log;
             // The last byte before the position. It belongs to the tail and to the bytes kept, so
             // nothing is left to find the place by.
             t[8999] ^= 1;
             putfile(d / "log", t);
         },
         log_other, ""},
        {"rotated, old beside it", first,
         [](const tmpdir &d, const std::string &) { replacelog(d, logtext(100, 3), "log.1"); },
         log_rotated, "log.1"},
        {"rotated, old grown after", first,
         [](const tmpdir &d, const std::string &) {
             std::rename((d / "log").c_str(), (d / "log.1").c_str());
             FILE *f = std::fopen((d / "log.1").c_str(), "ab");
             std::fputs("late line\n", f);
             std::fclose(f);
             // Longer than the saved position, so the log's size gives no hint of the rotation.
             // The late line in log.1 lies after the position and does not stop it from being
             // recognised.
             putfile(d / "log", logtext(20000, 3));
         },
         log_rotated, "log.1"},
        {"rotated, the new log begins with the old one's bytes", first,
         [](const tmpdir &d, const std::string &log) {
             // Judged by its bytes alone, the new log would count as the old one grown. The old
             // file beside it, with the saved inode, decides. With no such file the same bytes
             // give log_same, as in the row with the copy in its place.
             replacelog(d, log + "the new log's own lines\n", "log.1");
         },
         log_rotated, "log.1"},
        {"rotated, old file changed too", first,
         [](const tmpdir &d, const std::string &) {
             std::rename((d / "log").c_str(), (d / "log.1").c_str());
             // log.1 no longer holds the bytes the position was taken in, so neither file
             // continues the old log.
             putfile(d / "log.1", logtext(9000, 4));
             putfile(d / "log", logtext(100, 3));
         },
         log_other, ""},
        {"rotated, old file gone", first,
         [](const tmpdir &d, const std::string &) { replacelog(d, logtext(100, 3)); }, log_other,
         ""},
        {"rotated into another directory", first,
         [](const tmpdir &d, const std::string &) {
             mkdir((d / "old").c_str(), 0777);
             std::rename((d / "log").c_str(), (d / "old/log.1").c_str());
             putfile(d / "log", logtext(100, 3));
         },
         log_other, ""},
        {"rotated into the directory --rotated names", first,
         [](const tmpdir &d, const std::string &) {
             // The same move as in the row before, but now the directory is passed to decidelog.
             // Without that it is not searched.
             mkdir((d / "old").c_str(), 0777);
             std::rename((d / "log").c_str(), (d / "old/log.1").c_str());
             putfile(d / "log", logtext(100, 3));
         },
         log_rotated, "old/log.1", -1, "", "old"},
        {"copied and cut (copytruncate)", first,
         [](const tmpdir &d, const std::string &log) {
             // The copy has an inode of its own, so it is recognised by its contents. The line
             // gained after the position is in the copy alone, since the log was emptied.
             putfile(d / "log.1", log + "gained\n");
             putfile(d / "log", "");
         },
         log_copied, "log.1"},
        {"copied and cut, grown again past the position", first,
         [](const tmpdir &d, const std::string &log) {
             putfile(d / "log.1", log + "gained\n");
             putfile(d / "log", logtext(12000, 3));
         },
         log_copied, "log.1"},
        {"a sysop's copy beside the log", first,
         [](const tmpdir &d, const std::string &log) {
             putfile(d / "log.bak", log + "gained\n");
             // The log itself still matches and has gone on, so the copy beside it is not read,
             // although it matches as well.
             putfile(d / "log", log + "gained\nand more\n");
         },
         log_same, ""},
        {"trimmed, the old file kept as a backup", first,
         [](const tmpdir &d, const std::string &log) {
             // log.bak has the saved inode, yet this is no rotation: the trimmed log holds the
             // last bytes taken, and the backup has nothing after them.
             replacelog(d, log.substr(2000), "log.bak");
         },
         log_trimmed, "", 7000 - keptspan},
        {"trimmed with a backup, lines gained before the trim", first,
         [](const tmpdir &d, const std::string &log) {
             // The line was gained before the trim, so it stands in both files. It has to be read
             // once, from the trimmed log, hence no rest to take from the backup.
             putfile(d / "log", log + "gained\n");
             replacelog(d, log.substr(2000) + "gained\n", "log.bak");
         },
         log_trimmed, "", 7000 - keptspan},
        {"trimmed with a backup, the backup grown otherwise", first,
         [](const tmpdir &d, const std::string &log) {
             // After the position the backup holds "late line" and the trimmed log "other". The
             // backup's line is nowhere else, so its rest is read first.
             replacelog(d, log.substr(2000) + "other\n", "log.bak");
             putfile(d / "log.bak", log + "late line\n");
         },
         log_trimmed, "log.bak", 7000 - keptspan},
        {"two rotations", first,
         [](const tmpdir &d, const std::string &) {
             // The old log's rest comes first, then log.1 from its beginning, then the current
             // log. Leaving log.1 out would lose a whole file of lines.
             std::rename((d / "log").c_str(), (d / "log.2").c_str());
             putfile(d / "log.1", logtext(3000, 6));
             putfile(d / "log", logtext(100, 3));
         },
         log_rotated, "log.2", -1, "log.1 "},
        {"three rotations, dated names", first,
         [](const tmpdir &d, const std::string &) {
             std::rename((d / "log").c_str(), (d / "log-20270101").c_str());
             putfile(d / "log-20270102", logtext(3000, 6));
             putfile(d / "log-20270103", logtext(3000, 7));
             putfile(d / "log", logtext(100, 3));
         },
         log_rotated, "log-20270101", -1, "log-20270102 log-20270103 "},
        {"two rotations, the old one deleted", first,
         [](const tmpdir &d, const std::string &) {
             // log.1 is written while the old log still exists, so it cannot get that inode
             // number. The new log may get it once it is free, and has to be told apart by its
             // contents. The log between is listed even though there is no rest.
             putfile(d / "log.1", logtext(3000, 6));
             std::remove((d / "log").c_str());
             putfile(d / "log", logtext(100, 3));
         },
         log_other, "", -1, "log.1 "},
        {"two rotations, a copy of the new log and of the old one", first,
         [](const tmpdir &d, const std::string &log) {
             // Two copies that must not be read a second time: log.bak has the bytes of log.2, and
             // log.copy the first 50 bytes of the new log. Neither belongs in the list between.
             putfile(d / "log.bak", log);
             std::rename((d / "log").c_str(), (d / "log.2").c_str());
             putfile(d / "log.1", logtext(3000, 6));
             putfile(d / "log", logtext(100, 3));
             putfile(d / "log.copy", logtext(100, 3).substr(0, 50));
         },
         log_rotated, "log.2", -1, "log.1 "},
        {"two copytruncates", first,
         [](const tmpdir &d, const std::string &log) {
             putfile(d / "log.2", log + "gained\n");
             putfile(d / "log.1", logtext(3000, 6));
             putfile(d / "log", "");
         },
         log_copied, "log.2", -1, "log.1 "},
        // A position just after a banner line that every log begins with.
        {"banner: rotated, the new log begins with it", banner,
         [](const tmpdir &d, const std::string &log) { replacelog(d, log, "log.1"); }, log_rotated,
         "log.1"},
        {"banner: grown", banner,
         [](const tmpdir &d, const std::string &log) { putfile(d / "log", log + "+ call\r\n"); },
         log_same, ""},
        {"banner: two rotations, the log between begins with it", banner,
         [](const tmpdir &d, const std::string &log) {
             // The contents of all three files begin with the banner and so match the position.
             // The saved inode singles out log.2, and log.1 stays a log between.
             std::rename((d / "log").c_str(), (d / "log.2").c_str());
             putfile(d / "log.1", log + "+ call\r\n");
             putfile(d / "log", log);
         },
         log_rotated, "log.2", -1, "log.1 "},
        {"banner: an old log beside it, copied and cut", banner,
         [](const tmpdir &d, const std::string &log) {
             putfile(d / "log.old", log + "+ an old call\r\n");
             // Dated shortly after the start of 1970, long before the position was taken. log.old
             // matches by its banner too, but a file not modified since cannot be the copy made
             // afterwards, so log.1 is the one.
             struct timespec t[2] = {{1000, 0}, {1000, 0}};
             utimensat(AT_FDCWD, (d / "log.old").c_str(), t, 0);
             putfile(d / "log.1", log + "+ call\r\n");
             putfile(d / "log", log + "+ a new call\r\n");
         },
         log_copied, "log.1"},
        {"banner: the old one nowhere, the new log begins with it", banner,
         [](const tmpdir &d, const std::string &log) { replacelog(d, log + "+ call\r\n"); },
         log_same, ""},
        // A position at 0: nothing to compare.
        {"empty: grown", "",
         [](const tmpdir &d, const std::string &) { putfile(d / "log", "+ call\r\n"); }, log_same,
         ""},
        {"empty: rotated, old beside it", "",
         [](const tmpdir &d, const std::string &) { replacelog(d, "", "log.1"); }, log_rotated,
         "log.1"},
        {"empty: the old one nowhere", "",
         [](const tmpdir &d, const std::string &) { replacelog(d, "+ call\r\n"); }, log_other, ""},
    };
    for (auto &c : cases) {
        tmpdir d;
        putfile(d / "log", c.log);
        // Written a while before the position was saved, as a log is: the files the change
        // writes are modified after it, also where the clock's tick is coarse.
        struct timespec before[2] = {{0, UTIME_OMIT}, {time(nullptr) - 10, 0}};
        // Sets the modification time ten seconds back and leaves the access time alone. It has to
        // come before posin takes the log's identity.
        utimensat(AT_FDCWD, (d / "log").c_str(), before, 0);
        LogPos p = posin(d / "log", (off_t)c.log.size());
        c.change(d, c.log);
        // Opened after the change, so the descriptor belongs to whatever the path names now, as in
        // the next run.
        int fd = open((d / "log").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << c.name;
        LogPlan plan;
        plan.keptat = -1;
        EXPECT_EQ(decidelog(fd, d / "log", *c.rotdir ? d / c.rotdir : "", p, plan), c.want)
            << c.name;
        EXPECT_EQ(plan.rest, *c.old ? d / c.old : "") << c.name;
        // keptat is compared for log_trimmed alone. For other results it is replaced by -1, the
        // default of the column, so its value there does not matter.
        off_t at = c.want == log_trimmed ? plan.keptat : -1;
        EXPECT_EQ(at, c.at) << c.name;
        std::string between;
        // Drops the test directory and the slash after it, which leaves the name as the table
        // writes it.
        for (const std::string &b : plan.between) between += b.substr(d.path.size() + 1) + " ";
        EXPECT_EQ(between, c.between) << c.name;
        close(fd);
    }
}

// A file beside the log that holds the position's device and inode numbers (the old log
// deleted, its inode given to an unrelated file) is not the old log: its checksums differ.
TEST(identity, a_reused_inode_is_not_the_old_log)
{
    for (bool copy : {false, true}) {
        tmpdir d;
        std::string text = logtext(9000, 1);
        putfile(d / "log", text);
        LogPos p = posin(d / "log", 9000);
        // Longer than the saved position, so its size does not rule it out and a checksum can be
        // taken at 9000.
        putfile(d / "unrelated", logtext(12000, 5));
        LogPos u = posin(d / "unrelated", 9000);
        // A file system cannot be made to reuse an inode on demand, so the position is given the
        // unrelated file's numbers instead. Its checksums and kept bytes still come from the old
        // log.
        p.id.dev = u.id.dev;
        p.id.ino = u.id.ino;
        replacelog(d, copy ? text : logtext(100, 3));
        int fd = open((d / "log").c_str(), O_RDONLY);
        LogPlan plan;
        EXPECT_EQ(decidelog(fd, d / "log", "", p, plan), copy ? log_same : log_other)
            << (copy ? "a copy in its place: content decides" : "another log");
        EXPECT_EQ(plan.rest, "");
        close(fd);
    }
}

// ---- The end of the complete lines ---------------------------------------------------

TEST(lastline, table)
{
    // The result is the offset just after the last line feed, or that of a byte 26 which follows
    // it; with neither past from, it is from itself. In "abc\nde" and a byte 26 the unfinished
    // line counts and the answer is 6. In "abc", a byte 26 and a line feed it is 5. A carriage
    // return alone ends nothing. The long lines make the search cross many blocks.
    std::string longline(200000, 'x');
    struct {
        std::string text;
        off_t from, want;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"abc\n", 0, 4},
        {"abc\ndef", 0, 4},
        {"abc\r\ndef\r", 0, 5},
        {"abc\r", 0, 0},
        {"abc\ndef\n", 4, 8},
        {"abc\ndef", 4, 4},
        {"abc\ndef\n", 8, 8},
        {"a\n" + longline, 0, 2},
        {longline + "\n" + longline, 0, 200001},
        {"a\n" + longline + "\n", 0, 200003},
        {"abc\nde\x1a", 0, 6},
        {"abc\nde\x1a more", 0, 6},
        {"abc\x1a\n", 0, 5},
        {"abc\n\x1a", 0, 4},
        {"a\n" + longline + "\x1a", 0, 200002},
        {"\x1a", 0, 0},
    };
    tmpdir d;
    for (auto &c : cases) {
        putfile(d / "log", c.text);
        int fd = open((d / "log").c_str(), O_RDONLY);
        EXPECT_EQ(lastline(fd, c.from, (off_t)c.text.size()), c.want)
            << c.text.substr(0, 20) << " from " << c.from;
        close(fd);
    }
    // The file left from the last row is a single byte, so a size of 10 promises bytes that are
    // not there. The answer is -1, which cannot be mistaken for an offset.
    int fd = open((d / "log").c_str(), O_RDONLY);
    EXPECT_EQ(lastline(fd, 0, 10), -1) << "a file shorter than its size";
    close(fd);
}

// ---- The lock ------------------------------------------------------------------------

TEST(lock, one_run_of_a_base)
{
    tmpdir d;
    std::string cfg = d / "q.cfg";
    EXPECT_EQ(lockbase(cfg.c_str()), lock_none) << "no settings file: its reader says so";
    mkdir(cfg.c_str(), 0777);
    EXPECT_EQ(lockbase(cfg.c_str()), lock_none) << "a directory";
    rmdir(cfg.c_str());
    putfile(cfg, "settings\n");
    pid_t pid = fork();
    // Taken in a child that exits at once, with nothing to release it by hand. The parent must not
    // hold the lock yet, or the child would be refused.
    if (pid == 0) _exit(lockbase(cfg.c_str()) == lock_held ? 0 : 1);
    int st;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0) << "the lock goes with the run that held it";
    // Succeeds because the child is gone. This process keeps the lock from here on, which the next
    // child runs into.
    EXPECT_EQ(lockbase(cfg.c_str()), lock_held);
    pid = fork();
    // The exit status carries lockbase's result itself, so the value must fit into a byte. The
    // name in capitals has to lead to the same file, or two runs could hold one base.
    if (pid == 0) _exit(lockbase((d / "Q.CFG").c_str()));
    waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), lock_taken) << "another run, naming it in other letter case";
}
