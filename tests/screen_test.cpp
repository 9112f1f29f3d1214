// What the scanner run shows on a terminal, and that files and pipes get the exact bytes.
#include "bbsfiles.h"

#include "base/cp437.h"
#include "base/say.h"

#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <set>
#include <termios.h>

// Checks how control bytes and CP437 bytes from 128 up leave the program, first directly on
// onscreen and the character table, then by running whole programs in a temporary BBS directory.
// The same command goes once through onpty, where the locale chooses between UTF-8 glyphs and
// caret or M- notation, and once through a pipe or a redirect, where the bytes must come out
// unchanged. Each test builds its own directory, but the runs within a test share it, so logs are
// read or removed before the next run.
TEST(screen, onscreen_forms)
{
    // A carriage return passes through only directly after a line feed. In "\r\n\n\r\r" the first
    // and the last are therefore shown as a note or ^M, while the one after the second line feed
    // stays. Without UTF-8, a byte from 128 up is M- and the form of the byte less 128: 0x81 gives
    // 0x01, so M-^A, and 0xc4 gives 0x44, so M-D.
    struct {
        std::string in, utf8, ascii;
    } cases[] = {
        {"plain text\n", "plain text\n", "plain text\n"},
        {"Error Opening X\n\r", "Error Opening X\n\r", "Error Opening X\n\r"},
        {"a\rb",
         "a\xe2\x99\xaa"
         "b",
         "a^Mb"},
        {"\r\n\n\r\r", "\xe2\x99\xaa\n\n\r\xe2\x99\xaa", "^M\n\n\r^M"},
        {"\x1b[2J\x07\x7f", "\xe2\x86\x90[2J\xe2\x80\xa2\xe2\x8c\x82", "^[[2J^G^?"},
        {"tab\there", "tab\xe2\x97\x8bhere", "tab^Ihere"},
        {"M\x81ller \x9b\xc4\xff", "M\xc3\xbcller \xc2\xa2\xe2\x94\x80\xc2\xa0",
         "MM-^Aller M-^[M-DM-^?"},
    };
    for (auto &c : cases) {
        EXPECT_BYTES(c.utf8, onscreen(c.in, true)) << c.in;
        EXPECT_BYTES(c.ascii, onscreen(c.in, false)) << c.in;
    }
}

TEST(screen, the_table_is_the_dos_character_set)
{
    std::set<unsigned> seen;
    // Byte 0 is left out, hence 255 distinct glyphs below and not 256.
    for (int c = 1; c < 256; c++) {
        unsigned u = cp437uni((unsigned char)c);
        // Shuts out the code points below 0x20, DEL, and the C1 range 0x80 to 0x9f, which a
        // terminal may obey even when they arrive as UTF-8.
        EXPECT_TRUE(u >= 0x20 && (u < 0x7f || u > 0x9f))
            << "byte " << c << " would still be a control character";
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 255u) << "two bytes share a glyph";
    // Stops before 127, which is not itself in this table: it is drawn as a house.
    for (int c = 32; c < 127; c++) EXPECT_EQ(cp437uni((unsigned char)c), (unsigned)c);

    // The C library's own CP437 converter for the bytes from 128 up.
    iconv_t cd = iconv_open("UTF-8", "CP437");
    // The skip leaves the test here; the checks above need no converter and have already run.
    if (cd == (iconv_t)-1) GTEST_SKIP() << "no CP437 converter in this C library";
    for (int c = 128; c < 256; c++) {
        char in = (char)c, out[8];
        char *ip = &in, *op = out;
        size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1) << c;
        char mine[4];
        size_t n = cp437utf8((unsigned char)c, mine);
        // iconv moves op past what it wrote, so op - out is the length of the character.
        EXPECT_BYTES(std::string(out, (size_t)(op - out)), std::string(mine, n)) << "byte " << c;
    }
    iconv_close(cd);
}

// A command run with its standard output (and standard error, when asked) on a terminal: a
// pty whose output is taken raw, so the bytes read are the bytes the program wrote.
static runresult onpty(const std::string &dir, const std::string &locale,
                       const std::vector<std::string> &cmd = builtargv(QUILLON_BIN, {"q"}),
                       bool witherr = false)
{
    // The status stays -1 when no pty can be had or the program is ended by a signal, so a check
    // for 0 or 1 fails.
    runresult r{"", -1};
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return r;
    // ptsname returns a buffer it may reuse, so the name is copied.
    std::string slave = ptsname(m);
    std::vector<char *> argv;
    for (auto &a : cmd) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so on Linux the open of the slave makes the
        // pty that terminal.
        setsid();
        int s = open(slave.c_str(), O_RDWR);
        struct termios t;
        if (s < 0 || tcgetattr(s, &t) != 0) _exit(126);
        // With output processing on, the terminal would turn each "\n" into "\r\n" and the byte
        // comparisons would fail.
        t.c_oflag &= ~(tcflag_t)OPOST;
        int null = open("/dev/null", O_RDWR);
        // Standard input is empty, and standard error is dropped unless asked for. Status 126
        // means the set-up failed and 127 that the program could not be started, both apart from
        // the 0 and 1 the tests expect.
        if (tcsetattr(s, TCSANOW, &t) != 0 || null < 0 || dup2(s, 1) < 0 || dup2(null, 0) < 0 ||
            dup2(witherr ? s : null, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("LC_ALL", locale.c_str(), 1);
        // A relative path, found under dir because of the chdir before it.
        setenv("XDG_CONFIG_HOME", "cfg", 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Output is drained before the wait, since a program that fills the pty's buffer would block
    // and never end.
    for (;;) {
        struct pollfd p = {m, POLLIN, 0};
        // The 20 seconds are counted anew for each read, so they limit silence, not the whole run.
        if (poll(&p, 1, 20000) <= 0) break;
        char buf[4096];
        ssize_t n = read(m, buf, sizeof buf);
        if (n <= 0) break; // EIO once the program has ended and the pty is closed
        r.out.append(buf, (size_t)n);
    }
    // Closed before the wait: a program still running after a timeout is hung up on, which ends it
    // unless it handles SIGHUP.
    close(m);
    int st;
    // After a failed fork pid is -1, which would make waitpid take any child of the test.
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

// A caller whose name moves the cursor and clears the screen, a sysop name with a bell and
// a CP437 byte that is a C1 control (CSI) in Latin-1, and a caller with an umlaut.
struct hostilebbs : minibbs {
    hostilebbs()
        : minibbs("---------- 14-Dec-26\n+ 18:02 User: Jo\x1b[2Jhn Smith at 2400\n"
                  "+ 18:05 Paged Sysop\n"
                  "---------- 15-Dec-26\n+ 09:00 User: Hans M\x81ller\n+ 09:01 Paged Sysop\n",
                  "Paged Sysop", "!", {{"Jo\x1b[2Jhn", ""}, {"Hans M\x81ller", ""}})
    {
        putfile(d / "bbs/constant.ezy", constantezy("Sam\x07Sysop\x9b", "Sysie", 2, 250, 17, 0));
    }
};

// Gives everything from the first start to the end of the output, not one line, so comparing it
// also proves that nothing follows. When start is absent, the marker returned makes the comparison
// fail and names what was missing.
static std::string afterline(const std::string &out, const std::string &start)
{
    size_t at = out.find(start);
    return at == std::string::npos ? "<" + start + " missing>" : out.substr(at);
}

TEST(screen, a_terminal_is_shown_the_control_bytes)
{
    hostilebbs b;
    std::string pipeout = b.run().out;
    // The log of a run without a terminal is the reference for the terminal runs below.
    std::string logged = getfile(b.d / "q.log");
    std::remove((b.d / "q.log").c_str());

    struct {
        const char *locale;
        std::string sysop, reports;
    } cases[] = {
        {"C.UTF-8", "Sysop Name: Sam\xe2\x80\xa2Sysop\xc2\xa2\n",
         "Jo\xe2\x86\x90[2Jhn matched \"Paged Sysop\" on 14-Dec-26 at 18:05\n\r"
         "Hans M\xc3\xbcller matched \"Paged Sysop\" on 15-Dec-26 at 09:01\n\r"},
        {"xx_YY.UTF-8", "Sysop Name: Sam\xe2\x80\xa2Sysop\xc2\xa2\n", // not installed: by its name
         "Jo\xe2\x86\x90[2Jhn matched \"Paged Sysop\" on 14-Dec-26 at 18:05\n\r"
         "Hans M\xc3\xbcller matched \"Paged Sysop\" on 15-Dec-26 at 09:01\n\r"},
        {"C", "Sysop Name: Sam^GSysopM-^[\n",
         "Jo^[[2Jhn matched \"Paged Sysop\" on 14-Dec-26 at 18:05\n\r"
         "Hans MM-^Aller matched \"Paged Sysop\" on 15-Dec-26 at 09:01\n\r"},
    };
    for (auto &c : cases) {
        runresult r = onpty(b.d.path, c.locale);
        EXPECT_EQ(r.status, 0) << c.locale;
        EXPECT_NE(r.out.find(c.sysop), std::string::npos) << c.locale << "\n" << r.out;
        EXPECT_BYTES(c.reports, afterline(r.out, "Jo")) << c.locale;
        EXPECT_BYTES(logged, getfile(b.d / "q.log")) << "BASE.log is exact, " << c.locale;
        // Removed after each locale so that the next comparison sees the log of one run only.
        std::remove((b.d / "q.log").c_str());
    }
}

TEST(screen, files_and_pipes_get_the_exact_bytes)
{
    hostilebbs b;
    runresult r = b.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Sysop Name: Sam\x07Sysop\x9b\n"), std::string::npos) << r.out;
    EXPECT_BYTES("Jo\x1b[2Jhn matched \"Paged Sysop\" on 14-Dec-26 at 18:05\n\r"
                 "Hans M\x81ller matched \"Paged Sysop\" on 15-Dec-26 at 09:01\n\r",
                 afterline(r.out, "Jo"));
    // The log ends its lines in "\r\n", the reports on standard output in "\n\r". It is read
    // before the redirected run below can add to it.
    EXPECT_BYTES("Jo\x1b[2Jhn matched \"Paged Sysop\" on 14-Dec-26 at 18:05\r\n"
                 "+ 18:05 Paged Sysop      \r\n"
                 "Hans M\x81ller matched \"Paged Sysop\" on 15-Dec-26 at 09:01\r\n"
                 "+ 09:01 Paged Sysop      \r\n",
                 getfile(b.d / "q.log"));

    runresult f = runcmd(b.d.path, "XDG_CONFIG_HOME=cfg " QUILLON_SH " q >out.txt");
    EXPECT_EQ(f.status, 0);
    EXPECT_BYTES(r.out, getfile(b.d / "out.txt"));
}

// The causes on standard error name paths from config.ezy: on a terminal their control bytes
// are shown visibly, to a file they are exact.
TEST(screen, messages_on_standard_error)
{
    minibbs b("", "Paged Sysop");
    // No directory of this name exists, so opening USERS.BBS fails and the name, control bytes
    // included, lands in the message.
    putfile(b.d / "bbs/config.ezy", configezy("BBS\\MSG\\", "BBS\\\x1b]0;owned\x07\x1b[2J\\"));
    // The DOS path, then the Linux path tried: the directory's name as written twice.
    auto cause = [](const std::string &dir) {
        return "quillon: BBS\\" + dir + "\\USERS.BBS (bbs/" + dir +
               "/USERS.BBS): No such file or directory\n";
    };
    struct {
        const char *locale;
        std::string err;
    } cases[] = {
        {"C.UTF-8", cause("\xe2\x86\x90]0;owned\xe2\x80\xa2\xe2\x86\x90[2J")},
        {"C", cause("^[]0;owned^G^[[2J")},
    };
    for (auto &c : cases) {
        // Standard error joins standard output on the one terminal, so the message is searched for
        // within the mixture.
        runresult r = onpty(b.d.path, c.locale, builtargv(QUILLON_BIN, {"q"}), true);
        EXPECT_EQ(r.status, 1) << c.locale;
        EXPECT_NE(r.out.find(c.err), std::string::npos) << c.locale << "\n" << r.out;
        // Covers all the output, so a raw escape outside the expected message fails too.
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.locale << "\n" << r.out;
        EXPECT_EQ(r.out.find('\x07'), std::string::npos) << c.locale << "\n" << r.out;
    }
    runresult f = runcmd(b.d.path, "{ XDG_CONFIG_HOME=cfg " QUILLON_SH " q 2>err.txt; }");
    EXPECT_EQ(f.status, 1);
    // The whole file is compared: the message must be all that standard error received.
    EXPECT_BYTES(cause("\x1b]0;owned\x07\x1b[2J"), getfile(b.d / "err.txt"));
}

// The message lister shows the names callers chose: visibly on a terminal, exactly in a pipe.
TEST(screen, the_message_lister_on_a_terminal)
{
    hostilebbs b;
    // Mode "@" posts a message where the fixture's "!" only reports; the lister needs that message
    // in area file 042.
    b.settings({"BBS\\BBS.LOG", "BBS\\", "42", "N", "@", "N", "N", "Paged Sysop"});
    ASSERT_EQ(b.run().status, 0);
    std::vector<std::string> lister =
        builtargv(QUILLON_TOOLS_DIR "/msglist", {"bbs/msg/area1/MSGH042.BBS"});
    struct {
        const char *locale;
        std::string from;
    } cases[] = {
        {"C.UTF-8", "From:    Jo\xe2\x86\x90[2Jhn\n"},
        {"C", "From:    Jo^[[2Jhn\n"},
    };
    for (auto &c : cases) {
        runresult r = onpty(b.d.path, c.locale, lister, true);
        EXPECT_EQ(r.status, 0) << c.locale << "\n" << r.out;
        EXPECT_NE(r.out.find(c.from), std::string::npos) << c.locale << "\n" << r.out;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.locale << "\n" << r.out;
    }
    runresult p = runcmd(b.d.path, MSGLIST_SH " bbs/msg/area1/MSGH042.BBS");
    EXPECT_EQ(p.status, 0);
    EXPECT_NE(p.out.find("From:    Jo\x1b[2Jhn\n"), std::string::npos) << p.out;
}
