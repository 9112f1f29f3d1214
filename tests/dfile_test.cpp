/*
 * Drives the buffered dfile stream over real files, links, a FIFO, devices and a pseudo-terminal.
 * A typical test puts known bytes into a temporary directory, opens a stream with dopen(), and
 * compares the data, the position from dtell() and errno with fixed values. Written bytes stay in
 * the stream until a flush or close, so the written file is read back with getfile() only after
 * one of these. The line reading cases run from a table through readlines(); errors are checked
 * both at the call that hits them and on the calls after it.
 */
#include "dos/dfile.h"
#include "fileutil.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// Reads the file line by line with dgets(limit) and gives each line with the position after it.
static std::vector<std::pair<std::string, off_t>> readlines(const std::string &path,
                                                            const char *mode, size_t limit)
{
    std::vector<std::pair<std::string, off_t>> out;
    dfile *f = dopen(path.c_str(), mode);
    // A failed open gives an empty list, so a case that expects lines fails instead of crashing on
    // a null stream.
    if (!f) return out;
    // The limit goes to dgets() unchanged, so no case may pass more than these 256 bytes.
    char buf[256];
    while (dgets(buf, limit, f) > 0) out.push_back({buf, dtell(f)});
    dclose(f);
    return out;
}

// One case of line reading: the file's bytes, the limit for dgets() including the terminating
// null, and the expected lines, each with the file position after it.
struct linecase {
    const char *name;
    std::string bytes;
    size_t limit;
    std::vector<std::pair<std::string, off_t>> lines;
};

TEST(dfile, text_mode_lines)
{
    // With a limit of 80 a line holds 79 characters, its line feed included. 78 characters and the
    // line feed just fit; 79 fill the buffer, and the line feed comes alone as the next line, at
    // position 80, or 81 when a carriage return stands before it.
    std::string s78(78, 'x'), s79(79, 'x'), s80(80, 'x');
    // Positions count bytes of the file, not characters handed out: "a\rb\n" gives three
    // characters but ends at 4. At byte 26 the position stays on that byte, so "cd" ends at 5 and
    // not at 6.
    std::vector<linecase> cases = {
        {"crlf", "ab\r\ncd\r\n", 80, {{"ab\n", 4}, {"cd\n", 8}}},
        {"lf", "ab\ncd\n", 80, {{"ab\n", 3}, {"cd\n", 6}}},
        {"lone cr dropped", "a\rb\n", 80, {{"ab\n", 4}}},
        {"byte 26 ends the text",
         "ab\ncd\x1a"
         "ef\ngh\n",
         80,
         {{"ab\n", 3}, {"cd", 5}}},
        {"byte 26 first",
         "\x1a"
         "ab\n",
         80,
         {}},
        {"last line without lf", "ab\ncd", 80, {{"ab\n", 3}, {"cd", 5}}},
        {"78 chars", s78 + "\n", 80, {{s78 + "\n", 79}}},
        {"79 chars", s79 + "\n", 80, {{s79, 79}, {"\n", 80}}},
        {"80 chars", s80 + "\n", 80, {{s79, 79}, {"x\n", 81}}},
        {"79 chars crlf", s79 + "\r\n", 80, {{s79, 79}, {"\n", 81}}},
        {"cr counts no character",
         std::string(40, 'y') + "\r" + std::string(39, 'y') + "z\n",
         80,
         {{std::string(79, 'y'), 80}, {"z\n", 82}}},
        {"empty", "", 80, {}},
    };
    tmpdir d;
    for (const linecase &c : cases) {
        putfile(d / "f", c.bytes);
        EXPECT_EQ(readlines(d / "f", "rt", c.limit), c.lines) << c.name;
    }
}

TEST(dfile, binary_mode_keeps_every_byte)
{
    tmpdir d;
    // The literal is split because a hex escape takes every hex digit that follows; unsplit, the c
    // would become part of the escape.
    putfile(d / "f", "ab\r\n\x1a"
                     "c");
    // In binary mode the carriage return is kept and byte 26 is plain data, so the second line
    // runs to the end of the file at 6.
    std::vector<std::pair<std::string, off_t>> want = {{"ab\r\n", 4},
                                                       {"\x1a"
                                                        "c",
                                                        6}};
    EXPECT_EQ(readlines(d / "f", "rb", 80), want);
}

TEST(dfile, bytes_words_and_seeks)
{
    tmpdir d;
    putfile(d / "f", std::string("\x34\x12\xff\xfe\x01", 5));
    dfile *f = dopen((d / "f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Words are stored low byte first: 0x34 0x12 reads as 0x1234.
    EXPECT_EQ(dgetw(f), 0x1234);
    EXPECT_EQ(dgetw(f), 0xfeff);
    // Only the byte 0x01 is left, half a word. The result is -1 and the stream is at its end.
    EXPECT_EQ(dgetw(f), -1) << "a word not wholly in the file";
    EXPECT_TRUE(deof(f));
    ASSERT_EQ(dseek(f, 0, dseek_end), 0);
    EXPECT_EQ(dtell(f), 5);
    // Seeking back clears the end state that the short word left.
    ASSERT_EQ(dseek(f, 2, dseek_set), 0);
    EXPECT_FALSE(deof(f));
    // The byte 0xff comes back as 255, which keeps it distinct from the -1 that means the end.
    EXPECT_EQ(dgetc(f), 0xff);
    char buf[8];
    // Position 3 of 5 leaves two bytes, so a request for eight returns the count it got.
    EXPECT_EQ(dread(buf, sizeof buf, f), 2u);
    EXPECT_EQ(dgetc(f), -1);
    // The seek past the end itself succeeds; only the read after it reports the end.
    ASSERT_EQ(dseek(f, 100, dseek_set), 0);
    EXPECT_EQ(dgetc(f), -1) << "beyond the end";
    dclose(f);
}

TEST(dfile, words)
{
    tmpdir d;
    // Blanks of several kinds stand between the words: spaces, tab, line ends, and the vertical
    // tab and form feed before "three".
    putfile(d / "f", "  one\t\r\n\n two" + std::string(50, 'w') +
                         " \x0b\x0c"
                         "three\nrest");
    dfile *f = dopen((d / "f").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char w[8];
    EXPECT_EQ(dword(f, w, sizeof w), 3);
    EXPECT_STREQ(w, "one");
    // "two" and 50 w make 53 characters. The buffer of 8 keeps the first 7 and the null, and the
    // rest of the word is consumed, so the next call starts at "three".
    EXPECT_EQ(dword(f, w, sizeof w), 53) << "the full length of a long word";
    EXPECT_STREQ(w, "twowwww") << "cut to the buffer";
    EXPECT_EQ(dword(f, w, sizeof w), 5);
    EXPECT_STREQ(w, "three");
    EXPECT_EQ(dgetc(f), '\n') << "the byte after a word stays in the stream";
    EXPECT_EQ(dword(f, w, sizeof w), 4);
    // With no word left the result is -1, and the buffer is emptied rather than left holding
    // "rest".
    EXPECT_EQ(dword(f, w, sizeof w), -1);
    EXPECT_STREQ(w, "");
    dclose(f);
}

// What is no file for the mode is refused with an errno that says what it is instead.
TEST(dfile, refusals_say_what_the_path_is)
{
    tmpdir d;
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0666), 0);
    putfile(d / "locked", "");
    // Without permission bits the file can be opened only by a privileged user, which is why its
    // check below is skipped for root.
    chmod((d / "locked").c_str(), 0);
    struct {
        std::string path;
        const char *mode;
        int err;
    } cases[] = {
        {d / "missing", "rb", ENOENT},
        {d.path, "rb", EISDIR},
        {d.path, "ab", EISDIR},
        {d / "fifo", "rt", ESPIPE},
        {d / "fifo", "ab", ENXIO} /* no reader: the kernel refuses it */,
        {"/dev/zero", "rb", ENODEV},
        {d / "x", "q", EINVAL},
        {d / "missing", "r+b", ENOENT},
    };
    for (auto &c : cases) {
        // Cleared so that a value left by the case before cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(dopen(c.path.c_str(), c.mode), nullptr) << c.path << " " << c.mode;
        EXPECT_EQ(errno, c.err) << c.path << " " << c.mode;
    }
    if (geteuid() != 0) {
        EXPECT_EQ(dopen((d / "locked").c_str(), "rb"), nullptr);
        EXPECT_EQ(errno, EACCES);
    }
}

TEST(dfile, open_modes)
{
    tmpdir d;
    EXPECT_EQ(dopen((d / "missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(dopen((d / "missing").c_str(), "rt"), nullptr);
    EXPECT_EQ(dopen((d / "missing").c_str(), "r+b"), nullptr);
    // Checked after all three opens, so a file created by any of them would show.
    EXPECT_FALSE(fileexists(d / "missing")) << "read-write never creates";
    EXPECT_EQ(dopen(d.path.c_str(), "rb"), nullptr) << "a directory is no file";
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(dopen(d.path.c_str(), "ab"), nullptr);
    // With no writer at the other end, a blocking open for reading would hang the test here.
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0666), 0);
    for (const char *mode : {"rb", "rt"})
        EXPECT_EQ(dopen((d / "fifo").c_str(), mode), nullptr) << "a FIFO is read without hanging";
    EXPECT_EQ(dopen("/dev/zero", "rb"), nullptr) << "a device never ends";
    dfile *null = dopen("/dev/null", "at");
    EXPECT_NE(null, nullptr) << "a device can be written to";
    dclose(null);

    dfile *f = dopen((d / "new").c_str(), "ab");
    ASSERT_NE(f, nullptr) << "append creates";
    dwrite("one", 3, f);
    ASSERT_EQ(dclose(f), 0);
    f = dopen((d / "new").c_str(), "ab");
    // The seek to the end finds the three bytes of "one", so the position counts from the start of
    // the file and not from this opening.
    EXPECT_EQ(dseek(f, 0, dseek_end), 0);
    EXPECT_EQ(dtell(f), 3);
    dwrite("two", 3, f);
    dclose(f);
    EXPECT_EQ(getfile(d / "new"), "onetwo") << "append keeps what is there";

    f = dopen((d / "new").c_str(), "wb");
    dwrite("x", 1, f);
    dclose(f);
    EXPECT_EQ(getfile(d / "new"), "x") << "write truncates";

    f = dopen((d / "new").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dgetc(f), 'x');
    dseek(f, 0, dseek_end);
    dwrite("yz", 2, f);
    // One byte was there and two are written, so the position is 3.
    EXPECT_EQ(dtell(f), 3);
    dclose(f);
    EXPECT_EQ(getfile(d / "new"), "xyz");
}

// A file written is never reached through a link as its last component: the link's target
// keeps its bytes, and a dangling link does not create one. Reading follows links, and so
// does writing to a character device; links to directories on the way are followed.
TEST(dfile, written_files_are_not_reached_through_links)
{
    tmpdir d;
    putfile(d / "target", "kept");
    ASSERT_EQ(symlink("target", (d / "link").c_str()), 0);
    ASSERT_EQ(symlink("nothing", (d / "dangling").c_str()), 0);
    // These modes cover truncating, appending and updating. The target is compared after each one,
    // since a followed link would show as an emptied or changed file.
    for (const char *mode : {"wb", "ab", "at", "r+b"}) {
        for (const char *name : {"link", "dangling"}) {
            // ELOOP is the errno open() gives for a link when told not to follow it; clearing
            // errno first shows that this very call set it.
            errno = 0;
            EXPECT_EQ(dopen((d / name).c_str(), mode), nullptr) << name << " " << mode;
            EXPECT_EQ(errno, ELOOP) << name << " " << mode;
        }
        EXPECT_EQ(getfile(d / "target"), "kept") << mode;
        EXPECT_FALSE(fileexists(d / "nothing")) << "a dangling link creates nothing, " << mode;
    }
    for (const char *mode : {"rb", "rt"}) {
        dfile *f = dopen((d / "link").c_str(), mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_EQ(dgetc(f), 'k');
        dclose(f);
    }

    ASSERT_EQ(symlink("/dev/null", (d / "null").c_str()), 0);
    // /dev/full accepts an open but fails writes with ENOSPC. The failing close therefore proves
    // that the bytes reached the device, where /dev/null would take them.
    ASSERT_EQ(symlink("/dev/full", (d / "full").c_str()), 0);
    for (const char *mode : {"wb", "ab", "at", "r+b"}) {
        dfile *f = dopen((d / "null").c_str(), mode);
        ASSERT_NE(f, nullptr) << "a link to a device is followed, " << mode;
        dwrite("x", 1, f);
        EXPECT_EQ(dclose(f), 0) << mode;
        f = dopen((d / "full").c_str(), mode);
        ASSERT_NE(f, nullptr) << mode;
        dwrite("x", 1, f);
        EXPECT_EQ(dclose(f), -1) << "the device is the one linked to, " << mode;
    }

    mkdir((d / "dir").c_str(), 0777);
    ASSERT_EQ(symlink("dir", (d / "dirlink").c_str()), 0);
    // Only the last component must not be a link: "dirlink" is followed, and the new file appears
    // in "dir".
    dfile *f = dopen((d / "dirlink/new").c_str(), "ab");
    ASSERT_NE(f, nullptr) << "a link to a directory on the way is followed";
    dwrite("new", 3, f);
    EXPECT_EQ(dclose(f), 0);
    EXPECT_EQ(getfile(d / "dir/new"), "new");
}

TEST(dfile, text_mode_writing)
{
    tmpdir d;
    dfile *f = dopen((d / "log").c_str(), "at");
    ASSERT_NE(f, nullptr);
    dfprintf(f, "%s matched \"%s\"\n", "John", "x y");
    dwrite("a\nb\n", 4, f);
    // Even a word passes through the text conversion: its low byte 0x41 is 'A' and its high byte
    // 0x0a is a line feed, written as "\r\n".
    dputw(0x0a41, f);
    // The formatted line takes 20 bytes with its carriage return, "a" and "b" take 3 each, and the
    // word takes 3: 20 + 6 + 3 = 29.
    EXPECT_EQ(dtell(f), 29) << "positions count the carriage returns written";
    dclose(f);
    EXPECT_EQ(getfile(d / "log"), "John matched \"x y\"\r\na\r\nb\r\nA\r\n");
}

TEST(dfile, long_formatted_text)
{
    tmpdir d;
    dfile *f = dopen((d / "f").c_str(), "wb");
    std::string big(5000, 'q');
    // The 5000 characters and two brackets must arrive whole, and the result counts all 5002.
    EXPECT_EQ(dfprintf(f, "<%s>", big.c_str()), 5002);
    dclose(f);
    EXPECT_EQ(getfile(d / "f"), "<" + big + ">");
}

TEST(dfile, large_files_cross_buffers)
{
    tmpdir d;
    std::string text;
    // The text comes to 468890 bytes, so lines and their "\r\n" pairs fall across the borders of
    // the stream's buffer.
    for (int i = 0; i < 40000; i++) text += "line " + std::to_string(i) + "\r\n";
    putfile(d / "f", text);
    dfile *f = dopen((d / "f").c_str(), "rt");
    char buf[80];
    int n = 0;
    // One flag gathers all comparisons, so a mistake gives one failure and not thousands. The
    // count n rises inside the comparison, once per line read.
    bool inorder = true;
    while (dgets(buf, sizeof buf, f) > 0)
        inorder &= std::string(buf) == "line " + std::to_string(n++) + "\n";
    EXPECT_EQ(n, 40000);
    EXPECT_TRUE(inorder);
    // The position includes the 40000 carriage returns that the lines no longer show.
    EXPECT_EQ(dtell(f), (off_t)text.size());
    dclose(f);
}

TEST(dfile, failed_writes_are_reported)
{
    tmpdir d;
    ASSERT_EQ(symlink("/dev/full", (d / "full").c_str()), 0);
    dfile *f = dopen((d / "full").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    // The write only fills the buffer, so the device's refusal first shows at the flush.
    dwrite("data", 4, f);
    EXPECT_FALSE(derror(f)) << "still in the buffer";
    EXPECT_EQ(dflush(f), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(derror(f));
    // With errno cleared, ENOSPC can come back only if the stream kept the cause of its first
    // failure.
    errno = 0;
    EXPECT_EQ(dflush(f), -1) << "the failure stays";
    EXPECT_EQ(errno, ENOSPC) << "and so does its cause";
    errno = 0;
    EXPECT_EQ(dclose(f), -1);
    EXPECT_EQ(errno, ENOSPC);
}

// A write after bytes read ahead goes where the reading stopped; a stream whose descriptor
// cannot be moved back there (a terminal, here a pseudo-terminal) fails the write instead of
// putting it after them. The same for a seek that fails.
TEST(dfile, a_write_after_reading_ahead_that_cannot_seek_back)
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling one. grantpt() and
    // unlockpt() must both come before the other side is opened.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    dfile *f = dopen(ptsname(master), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write(master, "abc\n", 4), 4); // typed: the terminal's next line
    // The terminal hands over the whole line, so "bc\n" is now read ahead. The write below would
    // first have to move back over these three bytes, which a terminal cannot do.
    EXPECT_EQ(dgetc(f), 'a');
    EXPECT_EQ(dwrite("x", 1, f), 0u);
    EXPECT_TRUE(derror(f));
    EXPECT_EQ(errno, ESPIPE);
    EXPECT_EQ(dclose(f), -1);
    // A seek that fails fails the stream too: what is read after it is not where it asked.
    f = dopen(ptsname(master), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dseek(f, 0, dseek_set), -1);
    EXPECT_TRUE(derror(f));
    EXPECT_EQ(errno, ESPIPE);
    EXPECT_EQ(dclose(f), -1);
    close(master);
}

// Closing every stream names the first that could not be written out, with its cause.
TEST(dfile, close_all_names_what_failed)
{
    tmpdir d;
    ASSERT_EQ(symlink("/dev/full", (d / "full").c_str()), 0);
    dfile *ok = dopen((d / "ok").c_str(), "wb");
    dfile *full = dopen((d / "full").c_str(), "at");
    ASSERT_TRUE(ok && full);
    dwrite("A", 1, ok);
    dwrite("B\n", 2, full);
    std::string failed;
    errno = 0;
    // One call closes both streams; the name of the failing one comes back through the optional
    // string.
    EXPECT_EQ(dcloseall(&failed), -1);
    EXPECT_EQ(failed, d / "full");
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(getfile(d / "ok"), "A") << "the others are closed all the same";
    std::string none = "untouched";
    // No stream is open any more, so the call succeeds and leaves the string alone.
    EXPECT_EQ(dcloseall(&none), 0);
    EXPECT_EQ(none, "untouched");
}

TEST(dfile, flush_and_close_all)
{
    tmpdir d;
    dfile *a = dopen((d / "a").c_str(), "wb");
    dfile *b = dopen((d / "b").c_str(), "at");
    // Opened after "a" was created, as reading does not create a file. It also puts a read-only
    // stream among those that dflushall() must pass without an error.
    dfile *r = dopen((d / "a").c_str(), "rb");
    ASSERT_TRUE(a && b && r);
    dwrite("A", 1, a);
    dwrite("B\n", 2, b);
    EXPECT_EQ(getfile(d / "a"), "");
    EXPECT_EQ(dflushall(), 0);
    EXPECT_EQ(getfile(d / "a"), "A");
    EXPECT_EQ(getfile(d / "b"), "B\r\n");
    // Writing goes on after a flush at the same position, so "2" lands behind "A".
    dwrite("2", 1, a);
    EXPECT_EQ(dcloseall(), 0);
    EXPECT_EQ(getfile(d / "a"), "A2");
}

// The raw view: bytes as they are in the file, kept when more are read behind them, and
// mixing with the line reading at the same position.
TEST(dfile, raw_view_and_take)
{
    tmpdir d;
    std::string big;
    // At least three full views of text, so the stream must refill while views are being taken.
    for (int i = 0; big.size() < 3 * (size_t)dviewmax; i++)
        big += "line " + std::to_string(i) + "\r\n";
    big += "\x1a"
           "after\n";
    putfile(d / "f", big);
    dfile *f = dopen((d / "f").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    const unsigned char *p;
    // The last argument is the least number of bytes wanted, not the most: asking for 1 shows a
    // full dviewmax. Looking does not move the position; only dtake() does.
    size_t n = dview(f, &p, 1);
    ASSERT_EQ(n, (size_t)dviewmax);
    EXPECT_FALSE(deof(f));
    EXPECT_EQ(std::string((const char *)p, 8), "line 0\r\n") << "carriage returns stay";
    dtake(f, n - 5); // five bytes left: asking for more keeps them and reads behind them
    EXPECT_EQ(dtell(f), (off_t)n - 5);
    size_t m = dview(f, &p, 6);
    ASSERT_EQ(m, (size_t)dviewmax);
    EXPECT_EQ(std::string((const char *)p, 5), big.substr(n - 5, 5));
    dtake(f, 5);
    char line[80];
    dgets(line, sizeof line, f);
    // Taking n - 5 and then 5 puts the position at n, which may be inside a line. The expected
    // text runs from there through the next line feed, less its carriage return.
    size_t at = n;
    std::string want = big.substr(at, big.find('\n', at) + 1 - at);
    want.erase(want.find('\r'), 1);
    EXPECT_EQ(std::string(line), want) << "the line reading goes on where the view was taken";
    EXPECT_EQ(dtell(f), (off_t)big.find('\n', at) + 1);
    // To the end: the view shows every byte, the byte 26 and what follows it too.
    std::string seen = big.substr(0, (size_t)dtell(f));
    // A view shorter than asked for means the end of the file. The loop stops with those last m
    // bytes shown but not taken, so they are appended after it.
    while ((m = dview(f, &p, (size_t)dviewmax)) == (size_t)dviewmax) {
        seen.append((const char *)p, m);
        dtake(f, m);
    }
    EXPECT_TRUE(deof(f));
    seen.append((const char *)p, m);
    EXPECT_TRUE(seen == big);
    dtake(f, m + 10); // more than there is takes what there is
    EXPECT_EQ(dtell(f), (off_t)big.size());
    EXPECT_EQ(dview(f, &p, 1), 0u);
    dclose(f);
}

TEST(dfile, raw_view_after_the_text_ended)
{
    tmpdir d;
    putfile(d / "f", "ab\x1a"
                     "cd\n");
    dfile *f = dopen((d / "f").c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char line[80];
    EXPECT_EQ(dgets(line, sizeof line, f), 2u);
    const unsigned char *p;
    // The line reading has met byte 26, which ends the stream for the view too, though "cd\n"
    // follows in the file. In the test above the view reached that byte first and went past it.
    EXPECT_EQ(dview(f, &p, 1), 0u) << "the view ends with the readable text";
    dclose(f);
    f = dopen((d / "f").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dview(f, &p, 1), 0u) << "a stream open for writing only shows nothing";
    dclose(f);
}
