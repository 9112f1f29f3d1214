#include "tmuxrun.h"

#include <csignal>

#define NEED_TMUX()                                                                                \
    do {                                                                                           \
        if (!havetmux()) GTEST_SKIP() << "tmux is not installed";                                  \
    } while (0)

static const std::string bin = QUILLON_BIN;

TEST(tmux, menu_page_and_quit)
{
    NEED_TMUX();
    tmuxrun t;
    t.start(bin + "; echo $? > rc.txt");
    ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
    const char *const page[10] = {"",
                                  "",
                                  "",
                                  "",
                                  "         [C]  Edit Config File",
                                  "         [T]  Edit Text File",
                                  "         [Q]  Quit",
                                  "",
                                  "          Make Selection (C/T/Q)",
                                  ""};
    for (int row = 1; row <= 10; row++) EXPECT_EQ(t.row(row), page[row - 1]) << "row " << row;
    EXPECT_EQ(t.cursor(), "33,8\n");
    t.keys("q");
    ASSERT_TRUE(
        t.until([&] { return getfile(t.work + "/rc.txt").find('\n') != std::string::npos; }));
    EXPECT_EQ(getfile(t.work + "/rc.txt"), "0\n");
    EXPECT_EQ(t.screen().find("Make Selection"), std::string::npos); // the alternate screen is left
}

TEST(tmux, settings_session_to_the_file)
{
    NEED_TMUX();
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("c");
    ASSERT_TRUE(t.waitfor("Enter Config file to edit:"));
    t.text("Night.cfg");
    t.keys("Enter");
    ASSERT_TRUE(t.waitfor("Edit: Night.cfg  [y/N]"));
    t.keys("y");
    ASSERT_TRUE(t.waitfor("Night.cfg doesn't exist, create it [Y/n]"));
    t.keys("Enter");
    ASSERT_TRUE(t.waitfor("Edit which line <Q to quit>:"));
    EXPECT_EQ(t.row(6), "         5> Mode [!,@,%,&] :");
    const struct {
        const char *key, *prompt, *answer, *shown;
    } items[] = {
        {"1", "of BBS Log file [c:\\bbs\\ezy.log]", "c:\\bbs\\ezy.log", "c:\\bbs\\ezy.log"},
        {"2", "of BBS config file [c:\\bbs\\]", "c:\\bbs\\", "c:\\bbs\\"},
        {"3", "[1-1024]", "7", "7"},
        {"4", "Output to log file [Y/N]", "y", "Y"},
        {"5", "% to user & to both]", "&", "&"},
        {"6", "Make message Private [Y/N]", "n", "N"},
        {"7", "Use Aliases in To: and From: fields [Y/N]", "y", "Y"},
        {"8", "String to look for in log [must match exactly]", "Paged  the sysop",
         "Paged  the sysop"},
    };
    for (const auto &k : items) {
        t.keys(k.key);
        ASSERT_TRUE(t.waitfor(k.prompt)) << t.screen();
        t.text(k.answer);
        t.keys("Enter");
        ASSERT_TRUE(
            t.waitfor(std::string(": ") +
                      (k.key[0] == '4' || k.key[0] == '6' || k.key[0] == '7' ? "Y" : k.answer)))
            << t.screen();
        if (k.key[0] == '6') {
            ASSERT_TRUE(t.waitfor("6> Private [Y/N]  : N"));
        }
    }
    t.keys("q");
    ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
    EXPECT_EQ(getfile(t.work + "/Night.cfg"),
              "c:\\bbs\\ezy.log\nc:\\bbs\\\n7\nY\n&\nN\nY\nPaged  the sysop\n");
    t.keys("Q");
    ASSERT_TRUE(t.waitdead());
}

TEST(tmux, editor_session_with_cursor_keys)
{
    NEED_TMUX();
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("t");
    ASSERT_TRUE(t.waitfor("Enter Textfile to edit:"));
    t.text("MSG.LGC");
    t.keys("Enter y y");
    ASSERT_TRUE(t.waitcursor("9,1")); // window (1,1) is screen (10,2)
    t.text("Hello sysop");
    t.keys("Down Down");
    t.text("third");
    ASSERT_TRUE(t.waitcursor("25,3"));
    t.keys("Home");
    ASSERT_TRUE(t.waitcursor("9,3"));
    t.keys("End");
    ASSERT_TRUE(t.waitcursor("69,3"));
    t.keys("C-End");
    ASSERT_TRUE(t.waitcursor("69,11"));
    t.keys("C-Home");
    ASSERT_TRUE(t.waitcursor("9,1"));
    t.keys("Right Right Up Left BSpace");
    ASSERT_TRUE(t.waitcursor("9,1"));
    t.text("J");
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
    t.keys("n");
    ASSERT_TRUE(t.waitcursor("69,11"));
    EXPECT_EQ(t.screen().find("Finished Editing"), std::string::npos);
    t.keys("C-Home Down End");
    t.text("!");
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
    t.keys("y");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    std::string want = "Jello sysop\r" + std::string(60, ' ') + "!\r" + std::string(11, ' ') +
                       "third\r" + std::string(8, '\r');
    want += '\0';
    EXPECT_BYTES(want, getfile(t.work + "/MSG.LGC"));
}

TEST(tmux, resize_below_80x25_waits_and_redraws)
{
    NEED_TMUX();
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.tmux("resize-window -t t -x 70 -y 25");
    ASSERT_TRUE(t.waitfor("Quillon needs 80 x 25; this terminal is 70 x 25.")) << t.screen();
    t.keys("q"); // dropped while the terminal is too small
    t.tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
    EXPECT_EQ(t.info("#{pane_dead}"), "0\n");
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}

// The terminal settings before and after the program ended by a signal match.
static void restoredafter(const std::string &how)
{
    tmuxrun t;
    t.start("trap '' INT TERM; stty -a > before.txt; " + bin + "; stty -a > after.txt");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    if (how == "C-c")
        t.keys("C-c");
    else {
        std::string shell = t.info("#{pane_pid}");
        std::string pid = runcmd(t.work, "ps -o pid= --ppid " + shell).out;
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
    }
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/after.txt"); })) << t.screen();
    ASSERT_TRUE(t.until([&] { return getfile(t.work + "/after.txt").size() > 0; }));
    EXPECT_EQ(getfile(t.work + "/after.txt"), getfile(t.work + "/before.txt"));
    EXPECT_EQ(t.screen().find("Make Selection"), std::string::npos);
}

TEST(tmux, terminal_restored_after_ctrl_c)
{
    NEED_TMUX();
    restoredafter("C-c");
}

TEST(tmux, terminal_restored_after_sigterm)
{
    NEED_TMUX();
    restoredafter("TERM");
}

TEST(setup, without_a_terminal_exits_1)
{
    tmpdir d;
    for (const char *redir : {"</dev/null", ">/dev/null", "</dev/null >/dev/null"}) {
        runresult r = runcmd(d.path, "sh -c " + shq(bin + " " + redir + " 2>err.txt"));
        EXPECT_EQ(r.status, 1) << redir;
        EXPECT_NE(getfile(d / "err.txt").find("need a terminal"), std::string::npos) << redir;
    }
}

TEST(tmux, messages_on_standard_error_wait_for_the_end)
{
    NEED_TMUX();
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("c");
    ASSERT_TRUE(t.waitfor("Enter Config file to edit:"));
    t.text("Z:X.CFG");
    t.keys("Enter y");
    ASSERT_TRUE(t.waitfor("Z:X.CFG doesn't exist, create it [Y/n]"));
    EXPECT_EQ(t.screen().find("not mapped"), std::string::npos) << t.screen();
    t.keys("n");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
    EXPECT_TRUE(t.until([&] {
        return t.history().find("quillon: drive Z: is not mapped") != std::string::npos;
    })) << t.history();
}
