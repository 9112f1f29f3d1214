// The set-up screens on the terminals sysops use: job control from a shell, the character
// sets, key sequences split by a slow link, a terminal made too small inside an editor,
// terminals that cannot show the screens, and a hangup.
#include "latin1.h"
#include "screenrun.h"
#include "setup/setup.h"
#include "tmuxrun.h"

#include <csignal>

static const std::string bin = QUILLON_SH;

// The file a session of keys saves, run on the scripted console in a directory of its own
// where the file holds what it held before, if anything.
static std::string savedby(const std::string &keys, const char *name,
                           const std::string &before = "")
{
    tmpdir d;
    if (!before.empty()) putfile(d / name, before);
    if (!scriptin(d, config, keys)) return "<no directory>";
    return getfile(d / name);
}

// The bytes as send-keys -H takes them.
static std::string hex(const std::string &bytes)
{
    std::string h;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        h += b;
    }
    return h;
}

// Sends the head of a key's bytes, and the tail ms milliseconds later.
static void split(tmuxrun &t, const std::string &head, const std::string &tail, int ms)
{
    char delay[16];
    std::snprintf(delay, sizeof delay, "%d.%03d", ms / 1000, ms % 1000);
    t.tmux("send-keys -t t -H " + hex(head) + "\\; run-shell -d " + delay +
           " \\; send-keys -t t -H " + hex(tail));
}

// An interactive shell in the pane, which reports a job that stops at once.
static void shell(tmuxrun &t)
{
    t.start("env PS1='ready$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(t.waitfor("ready$")) << t.screen();
    t.text("set -b; stty -a > before.txt");
    t.keys("Enter");
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/before.txt"); }));
}

// True once the shell has said n times that a job stopped and the program is stopped.
static bool stopped(tmuxrun &t, const std::string &pid, size_t n)
{
    return t.until([&] {
        std::string stat = runcmd(t.work, "ps -o stat= -p " + pid).out;
        return count(t.history(), "Stopped") >= n && !stat.empty() && stat[0] == 'T';
    });
}

// The text editor open on JOB.LGC with "before" typed.
static void editing(tmuxrun &t)
{
    ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
    t.keys("t");
    t.text("JOB.LGC");
    t.keys("Enter y y");
    ASSERT_TRUE(t.waitcursor("9,1"));
    t.text("before");
    ASSERT_TRUE(t.waitcursor("15,1"));
}

// After fg: the edit is shown again as it was, takes more typing, and is saved; the
// terminal's settings are given back as the shell had them.
static void keptafter(tmuxrun &t)
{
    t.text("fg");
    t.keys("Enter");
    ASSERT_TRUE(t.waitcursor("15,1")) << t.screen();
    EXPECT_TRUE(t.until([&] { return t.screen().find("ready$") == std::string::npos; }))
        << "the screen is drawn afresh\n"
        << t.screen();
    EXPECT_EQ(t.row(2), "         before");
    t.text(" after");
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
    t.keys("y");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("q");
    ASSERT_TRUE(t.waitfor("ready$"));
    t.text("echo $? > rc.txt; stty -a > after.tmp; mv after.tmp after.txt");
    t.keys("Enter");
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/after.txt"); }));
    EXPECT_EQ(getfile(t.work + "/rc.txt"), "0\n");
    EXPECT_EQ(getfile(t.work + "/after.txt"), getfile(t.work + "/before.txt"));
    EXPECT_BYTES(savedby("tJOB.LGC\ryybefore after\x1by", "JOB.LGC"), getfile(t.work + "/JOB.LGC"));
}

// Quillon started from the shell in the pane, an edit under way: its process id.
static std::string startedit(tmuxrun &t)
{
    shell(t);
    t.text(bin);
    t.keys("Enter");
    editing(t);
    return t.program();
}

TEST(terminals, suspended_sent_to_the_background_and_brought_back)
{
    NEED_TMUX();
    tmuxrun t;
    std::string pid = startedit(t);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(kill(std::stoi(pid), SIGTSTP), 0);
    ASSERT_TRUE(stopped(t, pid, 1)) << t.screen();
    t.text("bg");
    t.keys("Enter");
    ASSERT_TRUE(stopped(t, pid, 2)) << "stopped again by the terminal\n" << t.screen();
    keptafter(t);
}

TEST(terminals, stopped_and_continued_in_the_background_then_brought_back)
{
    NEED_TMUX();
    tmuxrun t;
    std::string pid = startedit(t);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(kill(std::stoi(pid), SIGSTOP), 0);
    ASSERT_TRUE(stopped(t, pid, 1)) << t.screen();
    ASSERT_EQ(kill(std::stoi(pid), SIGCONT), 0);
    ASSERT_TRUE(stopped(t, pid, 2)) << "stopped again by the terminal\n" << t.screen();
    keptafter(t);
}

TEST(terminals, started_in_the_background_waits_for_fg)
{
    NEED_TMUX();
    tmuxrun t;
    shell(t);
    t.text(bin + " &");
    t.keys("Enter");
    ASSERT_TRUE(t.until([&] { return !t.program().empty(); }));
    std::string pid = t.program();
    ASSERT_TRUE(stopped(t, pid, 1)) << t.screen();
    EXPECT_EQ(t.screen().find("Make Selection"), std::string::npos) << "nothing drawn yet";
    t.text("fg");
    t.keys("Enter");
    editing(t);
    // Suspended once more, to see the edit come back.
    ASSERT_EQ(kill(std::stoi(pid), SIGTSTP), 0);
    ASSERT_TRUE(stopped(t, pid, 2)) << t.screen();
    keptafter(t);
}

// The bytes the program sent to the terminal, from the start, read with pipe-pane.
struct piped {
    tmuxrun t;
    void start(const std::string &env)
    {
        t.start("read go; " + env + " " + bin + "; echo $? > rc.tmp; mv rc.tmp rc.txt");
        t.tmux("pipe-pane -t t -O " + quote("cat > " + quote(t.work + "/out.bin")));
        t.keys("Enter");
    }
    std::string bytes() { return getfile(t.work + "/out.bin"); }
};

TEST(terminals, the_character_set_follows_the_locale_or_quillon_charset)
{
    NEED_TMUX();
    tmpdir d;
    std::string locpath = latin1locale(d);
    const std::string text = "\xc9\xcd\xcd\xcd\xbb caf\x82"; // ╔═══╗ café in code page 437
    const std::string utf8 =
        "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97 caf\xc3\xa9";
    const struct {
        std::string env;
        const char *set;
        std::string shown;  // the text as the terminal gets it
        std::string typed;  // é as the terminal sends it
        std::string stored; // what the editor makes of it
    } cases[] = {
        {"LANG=C", "ascii", "+---+ caf?", "\xe9", ""},
        {"LANG=C.UTF-8", "utf8", utf8, "\xc3\xa9", "\x82"},
        {"LANG=C QUILLON_CHARSET=utf8", "utf8", utf8, "\xc3\xa9", "\x82"},
        {"LANG=" + latin1name + " LOCPATH=" + quote(locpath), "latin1", "+---+ caf\xe9", "\xe9",
         "\x82"},
        {"LANG=C.UTF-8 QUILLON_CHARSET=latin1", "latin1", "+---+ caf\xe9", "\xe9", "\x82"},
        {"LANG=C.UTF-8 QUILLON_CHARSET=cp437", "cp437", text, "\x82", "\x82"},
        {"LANG=C.UTF-8 QUILLON_CHARSET=ascii", "ascii", "+---+ caf?", "\xc3\xa9", ""},
    };
    std::string utf8bytes;
    for (const auto &k : cases) {
        if (k.env.find("LOCPATH") != std::string::npos && locpath.empty()) {
            std::printf("no Latin-1 locale: localedef or the locales package is missing\n");
            continue;
        }
        piped p;
        const std::string box = text + "\r" + std::string(1, '\0');
        putfile(p.t.work + "/BOX.LGC", box);
        p.start("env -u LC_ALL -u LC_CTYPE " + k.env);
        ASSERT_TRUE(p.t.waitfor("Make Selection")) << k.env << "\n" << p.t.screen();
        p.t.keys("t");
        p.t.text("BOX.LGC");
        p.t.keys("Enter y");
        ASSERT_TRUE(p.t.waitcursor("9,2")) << k.env; // after the text
        p.t.keys("C-Home End");
        ASSERT_TRUE(p.t.waitcursor("69,1")) << k.env;
        p.t.tmux("send-keys -t t -H " + hex(k.typed));
        p.t.text("!");
        ASSERT_TRUE(p.t.waitcursor(k.stored.empty() ? "9,2" : "10,2")) << k.env;
        p.t.keys("Escape");
        ASSERT_TRUE(p.t.waitfor("Finished Editing")) << k.env;
        p.t.keys("y");
        ASSERT_TRUE(p.t.waitfor("Make Selection")) << k.env;
        p.t.keys("q");
        ASSERT_TRUE(p.t.waitdead()) << k.env;
        EXPECT_EQ(getfile(p.t.work + "/rc.txt"), "0\n") << k.env;
        std::string out = p.bytes();
        EXPECT_NE(out.find(k.shown), std::string::npos) << k.env << "\n" << hexdump(out);
        std::string set = k.set;
        size_t high = 0, c1 = 0;
        for (unsigned char c : out) {
            high += c >= 0x80;
            c1 += c >= 0x80 && c < 0xa0;
        }
        EXPECT_EQ(set == "ascii" ? high : 0u, 0u) << k.env << "\n" << hexdump(out);
        EXPECT_EQ(set == "ascii" || set == "latin1" ? c1 : 0u, 0u) << k.env << "\n" << hexdump(out);
        if (set == "utf8") {
            if (utf8bytes.empty()) utf8bytes = out;
            EXPECT_BYTES(utf8bytes, out) << "UTF-8 as it is chosen makes no difference";
        }
        // The text loaded is saved as it was in every set, with what was typed.
        std::string keys = "tBOX.LGC\ry" + ext(sc_ctrlhome) + ext(sc_end) + k.stored + "!\x1by";
        EXPECT_BYTES(savedby(keys, "BOX.LGC", box), getfile(p.t.work + "/BOX.LGC")) << k.env;
    }
}

// A key's sequence split in two by a slow link, in the text editor: within the wait after
// Esc it is still the key; after it, the Esc and the rest are keys of their own.
TEST(terminals, split_key_sequences_and_the_esc_wait)
{
    NEED_TMUX();
    const struct {
        std::string head, tail, joined, apart; // the key codes when joined, and when apart
    } keys[] = {
        {"\x1bO", "B", ext(sc_down), ext(sc_alto) + "B"},
        {"\x1b[1;", "5D", ext(sc_ctrlleft), "5D"},
        {"\x1b", "[B", ext(sc_down), "\x1b[B"}, // alone: Esc opens the finish box, [ answers it
    };
    const struct {
        const char *escdelay;
        int ms;
        bool joined;
    } cases[] = {
        {"", 50, true},
        {"", 200, false},
        {"300", 200, true},
        {"0", 50, false},
    };
    for (const auto &c : cases) {
        tmuxrun t;
        t.start(std::string("QUILLON_ESCDELAY=") + c.escdelay + " " + bin);
        ASSERT_TRUE(t.waitfor("Make Selection"));
        t.keys("t");
        t.text("SPLIT.LGC");
        t.keys("Enter y y");
        ASSERT_TRUE(t.waitcursor("9,1"));
        std::string model = "tSPLIT.LGC\ryy";
        std::string typed = "a";
        for (const auto &k : keys) {
            t.text(typed);
            model += typed;
            split(t, k.head, k.tail, c.ms);
            model += c.joined ? k.joined : k.apart;
            typed[0]++;
        }
        t.keys("Escape");
        ASSERT_TRUE(t.waitfor("Finished Editing")) << c.escdelay << " " << c.ms;
        t.keys("y");
        model += "\x1by";
        ASSERT_TRUE(t.waitfor("Make Selection")) << c.escdelay << " " << c.ms;
        EXPECT_BYTES(savedby(model, "SPLIT.LGC"), getfile(t.work + "/SPLIT.LGC"))
            << "QUILLON_ESCDELAY=" << c.escdelay << ", " << c.ms << " ms apart";
        t.keys("q");
        ASSERT_TRUE(t.waitdead());
    }
}

// Inside an editor the size message keeps the edit: only Ctrl+C leaves, without saving, and
// nothing typed there reaches the editor when it comes back.
TEST(terminals, too_small_inside_an_editor_keeps_the_edit)
{
    NEED_TMUX();
    const struct {
        const char *menukey, *name, *open; // what opens the editor
        const char *edit, *shown;          // the keys typed in it, and what they show
        const char *more, *after;          // the keys typed after the size message, what they show
        const char *finish, *confirm;      // the keys that save
        std::string model;
    } cases[] = {
        {"c", "NIGHT.CFG", "Enter y Enter", "1", "of BBS Log file", "y Enter",
         "1> BBS log        : y", "q", "", "cNIGHT.CFG\ry\r1y\rq"},
        {"t", "NIGHT.LGC", "Enter y y", "k e p t", "         kept", "!", "         kept!", "Escape",
         "y", "tNIGHT.LGC\ryykept!\x1by"},
    };
    for (const auto &k : cases) {
        for (bool quit : {false, true}) {
            tmuxrun t;
            // An Esc waits long enough for a resize to come while it waits.
            t.start("QUILLON_ESCDELAY=1000 " + bin + "; echo $? > rc.txt");
            ASSERT_TRUE(t.waitfor("Make Selection"));
            t.keys(k.menukey);
            t.text(k.name);
            t.keys(k.open);
            ASSERT_TRUE(k.menukey[0] == 'c' ? t.waitfor("Edit which line") : t.waitcursor("9,1"))
                << t.screen();
            t.keys(k.edit);
            ASSERT_TRUE(t.waitfor(k.shown)) << t.screen();
            t.tmux("resize-window -t t -x 70 -y 25");
            ASSERT_TRUE(t.waitfor("Ctrl+C quits without saving.")) << k.name << "\n" << t.screen();
            EXPECT_EQ(t.row(1), "Quillon needs 80 x 24 or larger; this terminal is 70 x 25.");
            EXPECT_EQ(t.row(2), "Ctrl+C quits without saving.");
            // The first Esc is taken at once, the second waits for what follows it.
            t.keys("q Q x Enter Escape Escape");
            if (quit) {
                t.keys("C-c");
                ASSERT_TRUE(t.waitdead()) << k.name;
                EXPECT_EQ(getfile(t.work + "/rc.txt"), "130\n") << k.name;
                EXPECT_FALSE(fileexists(t.work + "/" + k.name)) << "nothing saved";
                continue;
            }
            t.tmux("resize-window -t t -x 80 -y 25");
            ASSERT_TRUE(t.waitfor(k.shown)) << k.name << "\n" << t.screen();
            EXPECT_EQ(t.info("#{pane_dead}"), "0\n") << k.name;
            t.keys(k.more);
            ASSERT_TRUE(t.waitfor(k.after)) << k.name << "\n" << t.screen();
            t.keys(k.finish);
            if (*k.confirm) {
                ASSERT_TRUE(t.waitfor("Finished Editing")) << t.screen();
                t.keys(k.confirm);
            }
            ASSERT_TRUE(t.waitfor("Make Selection")) << k.name << "\n" << t.screen();
            EXPECT_BYTES(savedby(k.model, k.name), getfile(t.work + "/" + k.name)) << k.name;
            t.keys("q");
            ASSERT_TRUE(t.waitdead());
            EXPECT_EQ(getfile(t.work + "/rc.txt"), "0\n") << k.name;
        }
    }
}

// What cannot show the screens is refused before the terminal is touched: the only bytes the
// terminal gets are the message's.
TEST(terminals, refused_before_the_terminal_is_touched)
{
    NEED_TMUX();
    const struct {
        const char *env, *message;
    } cases[] = {
        {"TERM=dumb",
         "quillon: the set-up screens need a terminal that can place the cursor (TERM is dumb)"},
        {"-u TERM",
         "quillon: the set-up screens need a terminal that can place the cursor (TERM is not set)"},
        {"TERM=", "quillon: the set-up screens need a terminal that can place the cursor (TERM is "
                  "not set)"},
        {"QUILLON_CHARSET=utf-16", "quillon: QUILLON_CHARSET must be utf8, cp437, latin1 or ascii"},
        {"QUILLON_ESCDELAY=2001",
         "quillon: QUILLON_ESCDELAY must be a number of milliseconds from 0 to 2000"},
        {"QUILLON_ESCDELAY=-1",
         "quillon: QUILLON_ESCDELAY must be a number of milliseconds from 0 to 2000"},
        {"QUILLON_ESCDELAY=10ms",
         "quillon: QUILLON_ESCDELAY must be a number of milliseconds from 0 to 2000"},
    };
    for (const auto &k : cases) {
        piped p;
        p.start(std::string("stty -a > before.txt; env ") + k.env);
        ASSERT_TRUE(p.t.until([&] { return fileexists(p.t.work + "/rc.txt"); })) << k.env;
        p.t.tmux("pipe-pane -t t"); // closes the pipe
        EXPECT_EQ(getfile(p.t.work + "/rc.txt"), "1\n") << k.env;
        ASSERT_TRUE(p.t.until([&] { return p.bytes().find(k.message) != std::string::npos; }))
            << k.env << "\n"
            << hexdump(p.bytes());
        EXPECT_BYTES("\r\n" + std::string(k.message) + "\r\n", p.bytes()) << k.env;
        runcmd(p.t.work, "stty -a > after.txt < /dev/null");
    }
}

// The terminal gone without a SIGHUP for the program (its shell ignores the signal and
// passes none on): the end of the terminal's input ends the screens as SIGHUP does.
TEST(terminals, a_hangup_seen_on_input_ends_as_sighup)
{
    NEED_TMUX();
    tmuxrun t;
    t.start("trap '' HUP; " + bin + " 2> err.txt; echo $? > rc.tmp; mv rc.tmp rc.txt");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.tmux("kill-pane -t t");
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/rc.txt"); }));
    EXPECT_EQ(getfile(t.work + "/rc.txt"), "129\n");
    EXPECT_EQ(getfile(t.work + "/err.txt"), "");
}

// Ended while it waits in the background for the terminal: it ends at once, as the signal
// says, and leaves the terminal to the shell that has it. A shell around it keeps the status.
TEST(terminals, ended_while_waiting_in_the_background)
{
    NEED_TMUX();
    tmuxrun t;
    shell(t);
    t.text("sh -c \"trap '' TERM; " + bin + "; echo \\$? > rc.tmp; mv rc.tmp rc.txt\"");
    t.keys("Enter");
    editing(t);
    std::string job = t.program();
    ASSERT_FALSE(job.empty());
    std::string pid = t.childof(job);
    ASSERT_FALSE(pid.empty());
    int group = -std::stoi(job);
    ASSERT_EQ(kill(group, SIGSTOP), 0);
    ASSERT_TRUE(stopped(t, pid, 1)) << t.screen();
    ASSERT_EQ(kill(group, SIGCONT), 0);
    ASSERT_TRUE(stopped(t, pid, 2)) << t.screen();
    ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
    ASSERT_EQ(kill(group, SIGCONT), 0);
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/rc.txt"); })) << t.screen();
    EXPECT_EQ(getfile(t.work + "/rc.txt"), "143\n");
    t.text("stty -a > after.tmp; mv after.tmp after.txt");
    t.keys("Enter");
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/after.txt"); })) << t.screen();
    EXPECT_EQ(getfile(t.work + "/after.txt"), getfile(t.work + "/before.txt"));
    EXPECT_FALSE(fileexists(t.work + "/JOB.LGC"));
}

// GNU screen with altscreen off has no alternate screen: what the screens drew stays on its
// window unless the program clears it before it leaves. After Q, and after Ctrl+C in an
// editor, only the shell's line is left, on the bottom row.
TEST(terminals, gnu_screen_without_the_alternate_screen_keeps_nothing)
{
    NEED_TMUX();
    if (std::system("command -v screen >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU screen is not installed";
    const struct {
        const char *keys, *rc;
    } cases[] = {{"q", "0"}, {"t", "130"}};
    for (const auto &k : cases) {
        tmuxrun t;
        std::string sd = t.dir / "screens";
        mkdir(sd.c_str(), 0700);
        putfile(t.dir / "screenrc", "altscreen off\nstartup_message off\n");
        t.start("SCREENDIR=" + quote(sd) + " screen -q -c " + quote(t.dir / "screenrc") +
                " sh -c " + quote("trap '' INT; " + bin + "; echo rc=$?; sleep 60"));
        ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
        t.keys(k.keys);
        if (k.keys[0] == 't') {
            t.text("SCR.LGC");
            t.keys("Enter y y");
            t.text("typed");
            ASSERT_TRUE(t.waitfor("typed")) << t.screen();
            t.keys("C-c");
        }
        std::string rc = std::string("rc=") + k.rc;
        ASSERT_TRUE(t.waitfor(rc)) << t.screen();
        // the line feed after it has scrolled the bottom row up by one
        EXPECT_EQ(t.screen(), std::string(23, '\n') + rc + "\n\n") << k.keys;
        EXPECT_FALSE(fileexists(t.work + "/SCR.LGC"));
        t.tmux("kill-session -t t");
    }
}

// A character the screen's set cannot carry (the euro sign, typographic quotes and dashes
// in UTF-8) is refused with the bell, byte 7 on the terminal, as is text typed past the
// text window's last cell.
TEST(terminals, refused_characters_ring_the_bell)
{
    NEED_TMUX();
    piped p;
    p.start("env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8");
    ASSERT_TRUE(p.t.waitfor("Make Selection")) << p.t.screen();
    p.t.keys("t");
    p.t.text("BELL.LGC");
    p.t.keys("Enter y y");
    ASSERT_TRUE(p.t.waitcursor("9,1"));
    p.t.text("ab");
    ASSERT_TRUE(p.t.waitcursor("11,1"));
    EXPECT_EQ(p.bytes().find('\a'), std::string::npos) << "no bell yet";
    for (const char *refused : {"\xe2\x82\xac", "\xe2\x80\x9c", "\xe2\x80\x94"}) {
        size_t before = count(p.bytes(), "\a");
        p.t.text(refused);
        EXPECT_TRUE(p.t.until([&] { return count(p.bytes(), "\a") == before + 1; }))
            << hexdump(refused);
    }
    p.t.keys("C-End");
    ASSERT_TRUE(p.t.waitcursor("69,11"));
    size_t before = count(p.bytes(), "\a");
    p.t.text("x");
    EXPECT_TRUE(p.t.until([&] { return count(p.bytes(), "\a") == before + 1; }));
    p.t.keys("Escape");
    ASSERT_TRUE(p.t.waitfor("Finished Editing"));
    p.t.keys("y");
    ASSERT_TRUE(p.t.waitfor("Make Selection"));
    EXPECT_BYTES("ab" + std::string(11, '\r') + std::string(1, '\0'),
                 getfile(p.t.work + "/BELL.LGC"));
    p.t.keys("q");
    ASSERT_TRUE(p.t.waitdead());
}
