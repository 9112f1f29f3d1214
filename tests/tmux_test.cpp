/*
 * Runs the program in a tmux pane as a user would and checks what the screen, the cursor, the exit
 * status and the files in the work directory then hold. A typical step sends keys and then polls
 * for a text or a cursor position, because sending keys does not wait for the program to act on
 * them; keys sent together rely on the terminal to queue them. Expected screens are either written
 * out here or come from model, which replays the same session on the scripted console. Each
 * tmuxrun brings its own directory and tmux server, so no files pass from one test to another.
 */
#include "base/cp437.h"
#include "bbs/msgtext.h"
#include "screenrun.h"
#include "setup/setup.h"
#include "tmuxrun.h"

#include <csignal>
#include <cstring>
#include <vector>

static const std::string bin = QUILLON_SH;

TEST(tmux, menu_page_and_quit)
{
    // Has to come first in a test body: the skip works by returning from the function it stands
    // in, before a pane is started.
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
    // Counted from 0: the prompt fills columns 0 to 31 of the ninth row, and one blank separates
    // it from the cursor at 33. The blank cannot be seen in the row compare above, as the captured
    // rows have no trailing blanks.
    EXPECT_EQ(t.cursor(), "33,8\n");
    t.keys("q");
    // The shell creates rc.txt before echo fills it, so the wait is for the newline; a wait for
    // the file alone could read it empty.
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
    // Each round opens an item by its number, waits for that item's prompt so that the answer
    // cannot arrive early, and then waits for the value in the list.
    for (const auto &k : items) {
        t.keys(k.key);
        ASSERT_TRUE(t.waitfor(k.prompt)) << t.screen();
        t.text(k.answer);
        t.keys("Enter");
        ASSERT_TRUE(
            t.waitfor(std::string(": ") +
                      (k.key[0] == '4' || k.key[0] == '6' || k.key[0] == '7' ? "Y" : k.answer)))
            << t.screen();
        // Item 6 is answered n, while the wait above looks for ": Y", which the screen may still
        // show from item 4. This wait names the item, so it is the one that sees the N arrive.
        if (k.key[0] == '6') {
            ASSERT_TRUE(t.waitfor("6> Private [Y/N]  : N"));
        }
    }
    t.keys("q");
    ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
    // One line for each item, in item order. The y and n typed in lower case are stored in upper
    // case, and both blanks inside item 8 are kept. The file is read without polling, so the save
    // has to be done before the menu is drawn.
    EXPECT_EQ(getfile(t.work + "/Night.cfg"),
              "c:\\bbs\\ezy.log\nc:\\bbs\\\n7\nY\n&\nN\nY\nPaged  the sysop\n");
    t.keys("Q");
    // Works because tmux.conf sets remain-on-exit: the pane stays after the program ends and can
    // still be asked whether it is dead.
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
    // Enter ends the name, the first y confirms it and the second creates the missing file.
    t.keys("Enter y y");
    ASSERT_TRUE(t.waitcursor("9,1")); // window (1,1) is screen (10,2)
    t.text("Hello sysop");
    t.keys("Down Down");
    t.text("third");
    // Down keeps the column: 11 letters put x at 9 + 11 = 20, and five more letters two rows down
    // make it 25. The 11 cells to their left are saved as blanks.
    ASSERT_TRUE(t.waitcursor("25,3"));
    t.keys("Home");
    ASSERT_TRUE(t.waitcursor("9,3"));
    t.keys("End");
    // End goes to the last column of the window and not to the end of the text: 69 - 9 = 60, so
    // the window is 61 columns wide.
    ASSERT_TRUE(t.waitcursor("69,3"));
    t.keys("C-End");
    ASSERT_TRUE(t.waitcursor("69,11"));
    t.keys("C-Home");
    ASSERT_TRUE(t.waitcursor("9,1"));
    // Up does nothing on the first row, and the two steps right are undone by Left and BSpace. The
    // cursor is back on the H, and the J typed next takes its place.
    t.keys("Right Right Up Left BSpace");
    ASSERT_TRUE(t.waitcursor("9,1"));
    t.text("J");
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
    t.keys("n");
    // Declining the finish box puts the cursor in the last cell of the window, not back at 10,1
    // where it was, so the next keys begin with C-Home.
    ASSERT_TRUE(t.waitcursor("69,11"));
    EXPECT_EQ(t.screen().find("Finished Editing"), std::string::npos);
    t.keys("C-Home Down End");
    t.text("!");
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
    t.keys("y");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    // Eleven rows, each ended by a carriage return: three with text and eight empty. The ! typed
    // in the last column has 60 blanks before it.
    std::string want = "Jello sysop\r" + std::string(60, ' ') + "!\r" + std::string(11, ' ') +
                       "third\r" + std::string(8, '\r');
    // Appended as a character, since a zero byte inside a string literal would end the text there.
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
    // The two sizes fail on one dimension each, 70 x 25 on the columns and 80 x 23 on the rows.
    // Waiting for the new numbers also shows that the notice is drawn again while the terminal
    // stays too small.
    t.tmux("resize-window -t t -x 80 -y 23");
    ASSERT_TRUE(t.waitfor("this terminal is 80 x 23.")) << t.screen();
    t.tmux("resize-window -t t -x 80 -y 24");
    ASSERT_TRUE(t.waitfor("Make Selection")) << t.screen();
    // A c that had been kept instead of dropped would have opened this prompt as soon as the
    // terminal was large enough.
    EXPECT_EQ(t.screen().find("Enter Config file"), std::string::npos);
    EXPECT_EQ(t.info("#{pane_dead}"), "0\n");
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}

// The screen model after a session of the set-up screens, run on the scripted console in a
// directory of its own, as a terminal of 24 rows shows it: the rows from first to first + 23,
// in UTF-8, without trailing blanks, as tmux captures a pane.
struct model {
    // Holds the files that the replayed session writes, apart from those of the pane, so that the
    // two sets can be compared at the end.
    tmpdir dir;
    // Takes all the keys since the program's start, not just the latest ones, because each call
    // replays the session from the beginning. A failed set-up returns a text that no pane shows,
    // so the compare fails and prints it.
    std::string rows(const std::string &keys, int first = 1)
    {
        if (!scriptin(dir, config, keys)) return "<no directory>";
        std::string t;
        // The model has one row more than the terminal: first = 1 gives rows 1 to 24, and first =
        // 2 gives rows 2 to 25.
        for (int r = first; r < first + scrrows - 1; r++) {
            std::string row;
            // Unsigned, so that character codes above 127 do not turn negative on their way into
            // the conversion.
            for (unsigned char c : scrrow(r)) {
                char glyph[4];
                // cp437utf8 fills glyph and returns the number of bytes, which append needs
                // because glyph is not ended by a zero. Character 30, for one, becomes the three
                // bytes E2 96 B2.
                row.append(glyph, cp437utf8(c, glyph));
            }
            // On a row of blanks alone the search gives npos, and npos + 1 wraps to 0, so the
            // whole row is erased.
            row.erase(row.find_last_not_of(' ') + 1);
            t += row + "\n";
        }
        return t;
    }
};

// Polls until the pane shows the model's rows; on a timeout the two are compared.
static void expectshown(tmuxrun &t, const std::string &want, const char *step)
{
    // The whole screen has to be equal, so a stray character anywhere counts. A mismatch is
    // recorded without ending the test, and the later steps still run.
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
    // The same input is kept in two spellings: tmux key names for the pane and plain characters
    // for the model, as "Enter y Enter" and "\ry\r". Both have to grow together, or the model
    // shows another point of the session.
    std::string keys;
    expectshown(t, m.rows(keys), "the menu");
    t.keys("c");
    t.text("Night.cfg");
    t.keys("Enter y Enter");
    keys += "cNight.cfg\ry\r";
    expectshown(t, m.rows(keys), "the settings editor");
    t.keys("M-n 1"); // Alt+N (0, then its scan code 49) is one key and does nothing; 1 opens
    keys += ext(sc_altn) + "1";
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
    // tmux sends Alt+Y as Esc followed by y, the same two bytes as Escape and then y, which would
    // open the finish box and save. The program has to take them as one key.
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
    // The last replay contained both saves, so the model's directory holds finished files to
    // compare with.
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
    // Twelve names at two rows each make 24 rows, enough to bring the prompt to row 25 from any
    // row it starts on.
    for (int i = 0; i < 12; i++) {
        t.text("no/b");
        t.keys("Enter");
        keys += "no/b\r";
    }
    expectshown(t, m.rows(keys, 2), "the prompt on row 25");
    // Row 25 of the model is the terminal's last row, y = 23. The prompt is 41 characters long, so
    // with one blank after it the cursor stands at x = 42.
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
        // The shell ignores SIGINT so that it outlives Ctrl+C and can run the commands after the
        // program. The program inherits the ignored signal, so a status of 130 shows that it
        // handles Ctrl+C itself. rc.txt appears by a rename after after.txt is written, so once it
        // exists all the files can be read.
        t.start("trap '' INT; stty -a > before.txt; " + bin +
                    "; echo $? > rc.tmp; stty -a > after.txt; mv rc.tmp rc.txt",
                60, 20);
        // These words end the notice's second row, so both rows are drawn when they appear.
        ASSERT_TRUE(t.waitfor("Ctrl+C quits.")) << t.screen();
        EXPECT_EQ(t.row(1), "Quillon needs 80 x 24 or larger; this terminal is 60 x 20.");
        EXPECT_EQ(t.row(2), "Q or Ctrl+C quits.");
        // Down reaches the program as a sequence that begins with Esc. Were that taken for the
        // Escape key, the C-c case would end with 0 instead of 130.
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
    // Ctrl+C goes in as a key, through the terminal; the other signals are sent straight to the
    // process that the pane's shell started.
    if (sig == SIGINT)
        t.keys("C-c");
    else {
        std::string pid = t.program();
        // std::stoi throws on an empty string, so a process that was not found has to stop the
        // helper here. Blanks that ps puts before the number do no harm, as stoi skips them.
        ASSERT_FALSE(pid.empty());
        ASSERT_EQ(kill(std::stoi(pid), sig), 0);
    }
    ASSERT_TRUE(t.until([&] { return fileexists(t.work + "/after.txt"); })) << t.screen();
    // The redirection creates after.txt before stty writes to it, hence the second wait. rc.txt
    // needs none, because the shell finished it before it started stty.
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

// Needs no tmux and so has no skip. In each case at least one of standard input and standard
// output is not a terminal, and the message is read from a file because standard error is
// redirected too.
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
    // A single y confirms the name and leaves the question about creating the file open. By then
    // the program has looked for the file, so a message printed at once would already be on the
    // screen.
    t.keys("Enter y");
    ASSERT_TRUE(t.waitfor("Z:X.CFG doesn't exist, create it [Y/n]"));
    EXPECT_EQ(t.screen().find("not mapped"), std::string::npos) << t.screen();
    t.keys("n");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
    // Reads the scrollback as well and joins wrapped lines, so the message is found even if it
    // scrolled away or was broken at the pane's edge.
    EXPECT_TRUE(t.until([&] {
        return t.history().find("quillon: drive Z: is not mapped") != std::string::npos;
    })) << t.history();
}

// The rows of a message text as a run posts them, without the tagline and the empty rows
// at the end.
static std::vector<std::string> runrows(const std::string &path)
{
    char outtext[textcap];
    if (!loadtext(path.c_str(), outtext)) return {"<not loaded>"};
    std::string t = outtext;
    // Relies on loadtext ending the text with the tagline. With a shorter text the subtraction
    // would wrap, and erase would throw.
    t.erase(t.size() - std::strlen(tagline));
    std::vector<std::string> rows;
    // A row ends at its carriage return, so "a\r\rb\r" gives a, an empty row and b. Anything after
    // the last return is not a row and is dropped.
    for (size_t at = 0, cr; (cr = t.find('\r', at)) != std::string::npos; at = cr + 1)
        rows.push_back(t.substr(at, cr - at));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// Opens the text file in the text editor and saves it without an edit; false when a screen
// of the way did not come.
static bool openandsave(tmuxrun &t, const std::string &name)
{
    t.keys("t");
    if (!t.waitfor("Enter Textfile to edit:")) return false;
    t.text(name);
    t.keys("Enter y");
    // The editor has no fixed text to wait for, so the sign that it opened is that the name prompt
    // is gone. An Escape sent earlier could reach the prompt instead.
    if (!t.until([&] { return t.screen().find("Enter Textfile") == std::string::npos; }))
        return false;
    t.keys("Escape");
    if (!t.waitfor("Finished Editing (y/N)")) return false;
    t.keys("y");
    return t.waitfor("Make Selection");
}

// A file in the editor's own layout is saved again byte for byte; a DOS or a Unix text file
// keeps the rows a run reads in it, in the editor's layout.
TEST(tmux, open_and_save_without_an_edit_keeps_the_text)
{
    NEED_TMUX();
    const std::string rows[] = {"Dear caller,",
                                "",
                                "Thank you for paging the sysop.",
                                "  He will be with you soon.",
                                "",
                                "Regards,",
                                "    The Sysop"};
    std::string own, dos, unix;
    for (const std::string &r : rows) {
        own += r + "\r";
        dos += r + "\r\n";
        unix += r + "\n";
    }
    // Seven rows of text and four empty ones fill the editor's eleven rows, and a zero byte
    // follows. The string is built by count because the literal "\0" would add nothing.
    const std::string layout = own + "\r\r\r\r" + std::string(1, '\0');
    const struct {
        const char *name;
        std::string before, after;
    } cases[] = {{"OWN.LGC", layout, layout}, {"dos.lgc", dos, layout}, {"unix.lgc", unix, layout}};
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    for (const auto &k : cases) {
        std::string path = t.work + "/" + k.name;
        putfile(path, k.before);
        std::vector<std::string> before = runrows(path);
        ASSERT_TRUE(openandsave(t, k.name)) << k.name << "\n" << t.screen();
        EXPECT_BYTES(k.after, getfile(path)) << k.name;
        // The saved file has four empty rows more than the DOS and Unix texts had, and still
        // compares equal because runrows drops empty rows at the end.
        EXPECT_EQ(runrows(path), before) << k.name;
    }
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}

// Ctrl+J is Enter, on row 1 and on row 11 (where it does nothing); Ctrl+^, the character 30,
// is saved and loaded again like any other.
TEST(tmux, ctrl_j_and_character_30_in_the_text_editor)
{
    NEED_TMUX();
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("t");
    t.text("KEYS.LGC");
    t.keys("Enter y y");
    ASSERT_TRUE(t.waitcursor("9,1"));
    t.text("top");
    t.keys("C-j");
    ASSERT_TRUE(t.waitcursor("9,2")) << t.cursor();
    t.text("A");
    t.keys("C-^");
    t.text("B");
    // The character 30 takes one cell like a letter, so three characters move x from 9 to 12.
    ASSERT_TRUE(t.waitcursor("12,2"));
    t.keys("C-End Left C-j");
    // C-End goes to x = 69 and Left to 68; the C-j after them must leave the cursor there. The !
    // typed next therefore has 68 - 9 = 59 blanks before it in the file.
    ASSERT_TRUE(t.waitcursor("68,11"));
    t.text("!");
    ASSERT_TRUE(t.waitcursor("69,11"));
    EXPECT_EQ(t.row(2), "         top");
    EXPECT_EQ(t.row(3), "         A\xe2\x96\xb2"
                        "B");
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
    t.keys("y");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    // The literal is split before the B because B is a hexadecimal digit and would be read as part
    // of the \x1e escape. Two rows, eight empty ones and the last make eleven.
    const std::string want = "top\rA\x1e"
                             "B\r" +
                             std::string(8, '\r') + std::string(59, ' ') + "!\r" +
                             std::string(1, '\0');
    EXPECT_BYTES(want, getfile(t.work + "/KEYS.LGC"));
    ASSERT_TRUE(openandsave(t, "KEYS.LGC")) << t.screen();
    EXPECT_BYTES(want, getfile(t.work + "/KEYS.LGC"));
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}

// Items 1 to 7 are one word each: a blank is refused on the prompt row, Enter with nothing
// typed and Esc keep the item; the file opens again with every item in its place.
TEST(tmux, settings_items_keep_their_places)
{
    NEED_TMUX();
    // Item 8 holds blanks on purpose: the one-word rule must not touch it when the file is loaded
    // and saved.
    const std::string full = "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nPaged  the sysop\n";
    tmuxrun t;
    putfile(t.work + "/sp.cfg", full);
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    t.keys("c");
    t.text("sp.cfg");
    t.keys("Enter y");
    ASSERT_TRUE(t.waitfor("Edit which line <Q to quit>:"));
    t.keys("3");
    ASSERT_TRUE(t.waitfor("[1-1024]"));
    t.text("4 2");
    t.keys("Enter");
    ASSERT_TRUE(t.waitfor("Item 3 is one word: type it without blanks")) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.waitfor("3> Message board  : 12")) << t.screen();
    // Esc has to take the refusal off the screen too, not just put the old value back.
    ASSERT_TRUE(t.until([&] { return t.screen().find("Item 3 is one") == std::string::npos; }));
    t.keys("7");
    ASSERT_TRUE(t.waitfor("Use Aliases"));
    t.keys("Enter");
    ASSERT_TRUE(t.until([&] { return t.screen().find("Use Aliases") == std::string::npos; }));
    t.keys("q");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    EXPECT_BYTES(full, getfile(t.work + "/sp.cfg"));
    // Opened a second time to see the saved lines read back: an item that took up more or less
    // than one line would move those after it. Item n is on row n + 1.
    t.keys("c");
    t.text("sp.cfg");
    t.keys("Enter y");
    ASSERT_TRUE(t.waitfor("Edit which line <Q to quit>:")) << t.screen();
    EXPECT_EQ(t.row(4), "         3> Message board  : 12");
    EXPECT_EQ(t.row(8), "         7> Aliases [Y/N]  : Y");
    EXPECT_EQ(t.row(9), "         8> Search String  : Paged  the sysop");
    t.keys("q");
    ASSERT_TRUE(t.waitfor("Make Selection"));
    EXPECT_BYTES(full, getfile(t.work + "/sp.cfg"));
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}

// PgDn, F9, Shift+F1, Down and Right, whose scan codes are the letters Q, C, T, P and M, do
// nothing at the prompts that take single keys; the finish box goes on editing.
TEST(tmux, extended_keys_at_single_key_prompts)
{
    NEED_TMUX();
    const std::string extkeys = "NPage F9 S-F1 Down Right";
    tmuxrun t;
    t.start(bin);
    ASSERT_TRUE(t.waitfor("Make Selection"));
    const struct {
        const char *menukey, *name, *create; // the editor, its file, the key that creates it
        const char *open;                    // shown once the editor is open
    } editors[] = {{"c", "EXT.CFG", "Enter", "Edit which line <Q to quit>:"},
                   {"t", "EXT.LGC", "y", ""}};
    for (const auto &e : editors) {
        t.keys(extkeys);
        t.keys(e.menukey);
        ASSERT_TRUE(t.waitfor("to edit:")) << e.name << "\n" << t.screen();
        // PgDn taken for its scan code's letter Q would have ended the program at the menu.
        EXPECT_EQ(t.info("#{pane_dead}"), "0\n");
        t.text(e.name);
        t.keys("Enter");
        ASSERT_TRUE(t.waitfor(std::string("Edit: ") + e.name + "  [y/N]"));
        t.keys(extkeys);
        t.keys("y");
        ASSERT_TRUE(t.waitfor("doesn't exist, create it [Y/n]")) << e.name << "\n" << t.screen();
        t.keys(extkeys);
        t.keys(e.create);
        // The text editor has no text to wait for and leaves open empty, so its way in is seen by
        // the cursor and its way out goes through the finish box.
        if (*e.open) {
            ASSERT_TRUE(t.waitfor(e.open)) << t.screen();
            t.keys(extkeys);
            t.keys("q");
        } else {
            ASSERT_TRUE(t.waitcursor("9,1")) << t.screen();
            t.keys("Escape");
            ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
            // Down counts as a no and returns to the editing, so a second Escape is needed to
            // bring the box back for the y.
            t.keys("Down Escape");
            ASSERT_TRUE(t.waitfor("Finished Editing (y/N)"));
            t.keys("y");
        }
        ASSERT_TRUE(t.waitfor("Make Selection")) << e.name << "\n" << t.screen();
    }
    // Eight empty items and an empty text: a letter leaking from one of the extended keys would
    // have left something in these files.
    EXPECT_EQ(getfile(t.work + "/EXT.CFG"), "\n\n\n\n\n\n\n\n");
    EXPECT_BYTES(std::string(11, '\r') + std::string(1, '\0'), getfile(t.work + "/EXT.LGC"));
    t.keys(extkeys);
    t.keys("q");
    ASSERT_TRUE(t.waitdead());
}
