#include "base/cp437.h"
#include "screenrun.h"
#include "setup/setup.h"
#include "tmuxrun.h"

#include <csignal>

static const std::string bin = QUILLON_SH;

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

TEST(tmux, resize_below_80x24_waits_and_redraws)
{
    NEED_TMUX();
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.tmux("resize-window -t t -x 70 -y 25");
    ASSERT_TRUE(t.waitfor("Quillon needs 80 x 24 or larger; this terminal is 70 x 25."))
        << t.screen();
    t.keys("c"); // dropped while the terminal is too small
    t.tmux("resize-window -t t -x 80 -y 23");
    ASSERT_TRUE(t.waitfor("this terminal is 80 x 23.")) << t.screen();
    t.tmux("resize-window -t t -x 80 -y 24");
    ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
    EXPECT_EQ(t.screen().find("Enter Config file"), std::string::npos);
    EXPECT_EQ(t.info("#{pane_dead}"), "0\n");
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}

// The screen model after a session of the set-up screens, run on the scripted console in a
// directory of its own, as a terminal of 24 rows shows it: the rows from first to first + 23,
// in UTF-8, without trailing blanks, as tmux captures a pane.
struct model {
    tmpdir dir;
    std::string rows(const std::string &keys, int first = 1)
    {
        if (!scriptin(dir, config, keys)) return "<no directory>";
        std::string t;
        for (int r = first; r < first + scrrows - 1; r++) {
            std::string row;
            for (unsigned char c : scrrow(r)) {
                char glyph[4];
                row.append(glyph, cp437utf8(c, glyph));
            }
            row.erase(row.find_last_not_of(' ') + 1);
            t += row + "\n";
        }
        return t;
    }
};

// Polls until the pane shows the model's rows; on a timeout the two are compared.
static void expectshown(tmuxrun &t, const std::string &want, const char *step)
{
    if (!t.until([&] { return t.screen() == want; })) {
        EXPECT_EQ(t.screen(), want) << step;
    }
}

TEST(tmux, at_80x24_the_screens_show_the_models_first_24_rows)
{
    NEED_TMUX();
    tmuxrun t;
    model m;
    t.start(bin + "; echo $? > rc.txt", 80, 24);
    std::string keys;
    expectshown(t, m.rows(keys), "the menu");
    t.keys("c");
    t.text("Night.cfg");
    t.keys("Enter y Enter");
    keys += "cNight.cfg\ry\r";
    expectshown(t, m.rows(keys), "the settings editor");
    t.keys("M-n"); // Alt+N: 0, then its scan code 49, the key 1
    keys += ext(sc_altn);
    expectshown(t, m.rows(keys), "item 1 asked for");
    t.text("c:\\bbs\\ezy.log");
    t.keys("Enter");
    keys += "c:\\bbs\\ezy.log\r";
    expectshown(t, m.rows(keys), "item 1 answered");
    t.keys("q");
    keys += "q";
    expectshown(t, m.rows(keys), "back at the menu");
    t.keys("t");
    t.text("MSG.LGC");
    t.keys("Enter y y");
    t.text("Hello");
    keys += "tMSG.LGC\ryyHello";
    expectshown(t, m.rows(keys), "the text editor");
    t.keys("M-y M-x"); // neither saves nor opens the finish box
    t.text("!");
    keys += ext(sc_alty) + ext(sc_altx) + "!";
    expectshown(t, m.rows(keys), "Alt+Y and Alt+X");
    EXPECT_EQ(t.row(2), "         Hello!");
    t.keys("Escape");
    keys += "\x1b";
    expectshown(t, m.rows(keys), "the finish box");
    t.keys("y");
    keys += "y";
    expectshown(t, m.rows(keys), "the menu again");
    for (const char *name : {"Night.cfg", "MSG.LGC"})
        EXPECT_BYTES(getfile(m.dir / name), getfile(t.work + "/" + name)) << name;
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
    EXPECT_EQ(getfile(t.work + "/rc.txt"), "0\n");
}

TEST(tmux, at_80x24_the_view_follows_the_cursor_to_row_25_and_back)
{
    NEED_TMUX();
    tmuxrun t;
    model m;
    t.start(bin, 80, 24);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    // A text that cannot be written: every name asked for fails again, two rows each, until
    // the prompt is on row 25 and the screen scrolls under it.
    t.keys("t");
    t.text("no/a.lgc");
    t.keys("Enter y y");
    ASSERT_TRUE(t.waitcursor("9,1"));
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("Finished Editing"));
    t.keys("y");
    std::string keys = "tno/a.lgc\ryy\x1by";
    for (int i = 0; i < 12; i++) {
        t.text("no/b");
        t.keys("Enter");
        keys += "no/b\r";
    }
    expectshown(t, m.rows(keys, 2), "the prompt on row 25");
    EXPECT_TRUE(t.waitcursor("42,23")) << t.cursor();
    EXPECT_EQ(t.row(24), "Save under another name (Enter discards):");
    t.keys("Enter");
    keys += "\r";
    ASSERT_TRUE(t.waitfor("Nothing saved. Press a key"));
    expectshown(t, m.rows(keys, 2), "nothing saved");
    t.keys("x");
    keys += "x";
    expectshown(t, m.rows(keys), "the menu, from row 1");
    EXPECT_TRUE(t.waitcursor("33,8"));
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}

TEST(tmux, too_small_a_terminal_says_so_and_quits_on_q_esc_or_ctrl_c)
{
    NEED_TMUX();
    const struct {
        const char *key, *status;
    } cases[] = {{"q", "0"}, {"Q", "0"}, {"Escape", "0"}, {"C-c", "130"}};
    for (const auto &k : cases) {
        tmuxrun t;
        t.start("trap '' INT; stty -a > before.txt; " + bin +
                    "; echo $? > rc.tmp; stty -a > after.txt; mv rc.tmp rc.txt",
                60, 20);
        ASSERT_TRUE(t.waitfor("Ctrl+C quits.")) << t.screen();
        EXPECT_EQ(t.row(1), "Quillon needs 80 x 24 or larger; this terminal is 60 x 20.");
        EXPECT_EQ(t.row(2), "Q or Ctrl+C quits.");
        t.keys("x Enter Down"); // dropped
        t.keys(k.key);
        ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/rc.txt"); })) << k.key << "\n"
                                                                             << t.screen();
        EXPECT_EQ(getfile(t.work + "/rc.txt"), std::string(k.status) + "\n") << k.key;
        EXPECT_EQ(getfile(t.work + "/after.txt"), getfile(t.work + "/before.txt")) << k.key;
        EXPECT_EQ(t.screen().find("Quillon needs"), std::string::npos) << k.key;
    }
}

// The terminal settings before and after the program ended by a signal match, and the exit
// status is 128 plus the signal's number.
static void restoredafter(int sig)
{
    tmuxrun t;
    t.start("trap '' INT TERM HUP; stty -a > before.txt; " + bin +
            "; echo $? > rc.txt; stty -a > after.txt");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    if (sig == SIGINT)
        t.keys("C-c");
    else {
        std::string pid = t.program();
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(kill(std::stoi(pid), sig), 0);
    }
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/after.txt"); })) << t.screen();
    ASSERT_TRUE(t.until([&] { return getfile(t.work + "/after.txt").size() > 0; }));
    EXPECT_EQ(getfile(t.work + "/after.txt"), getfile(t.work + "/before.txt"));
    EXPECT_EQ(getfile(t.work + "/rc.txt"), std::to_string(128 + sig) + "\n");
    EXPECT_EQ(t.screen().find("Make Selection"), std::string::npos);
}

TEST(tmux, terminal_restored_after_ctrl_c)
{
    NEED_TMUX();
    restoredafter(SIGINT);
}

TEST(tmux, terminal_restored_after_sigterm)
{
    NEED_TMUX();
    restoredafter(SIGTERM);
}

TEST(tmux, terminal_restored_after_sighup)
{
    NEED_TMUX();
    restoredafter(SIGHUP);
}

TEST(setup, without_a_terminal_exits_1)
{
    tmpdir d;
    for (const char *redir : {"</dev/null", ">/dev/null", "</dev/null >/dev/null"}) {
        runresult r = runcmd(d.path, "sh -c " + quote(bin + " " + redir + " 2>err.txt"));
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
