/*
 * Drives the text editor through scripted keystrokes and checks the bytes it saves, the window it
 * shows, the cursor and the bells. The editing window is 61 columns by 11 rows with its corner at
 * (10,2) on the screen. A saved file holds each of the 11 rows without trailing blanks, ended by a
 * carriage return, and a zero byte after the last. Most tests join newfile, the keys under test
 * and done into one session; those that look at the window leave done out, so that run returns
 * false with the editor still open.
 */
#include "screenrun.h"
#include "setup/setup.h"

#include <vector>

using editt = screenrun;

// Fits only while m.txt doesn't exist: with the file there no create question comes, and the
// second y would be typed into the window as text. Tests that loop remove the file first.
static const std::string newfile = "m.txt\ryy"; // name, confirmation, create
static const std::string done = "\x1by";        // Esc, then Y at the finish box
static const std::string crs(size_t n)
{
    return std::string(n, '\r');
}
// The zero byte is added as a character; in a string literal it would end the text and be lost.
static const std::string saved(const std::string &rows)
{
    return rows + '\0';
}
// Brings the cursor to (1,1), wherever the keys before left it, such as the bottom right corner
// after the finish box is refused.
static std::string ctrlhome()
{
    return ext(sc_ctrlhome);
}

// The keys leave out the name dialogue and the finish box, which the test puts around them.
struct typecase {
    const char *name;
    std::string keys; // typed into a new file's window
    std::string file; // the file written
};

TEST_F(editt, typed_text_to_file_bytes)
{
    const std::string row61(61, 'r');
    // The number of carriage returns shows the row reached: "Hi" on row 1 is followed by 11, and
    // "a", Enter, "b" has one inside and 10 after. In "\r\bZ" Enter goes to row 2 and backspace
    // back to column 61 of row 1, so Z lands behind 60 blanks. Answering N at the finish box
    // leaves the cursor in the corner, where the c is ignored; only after Ctrl+Home does X
    // overwrite the a.
    const std::vector<typecase> cases = {
        {"empty window", "", saved(crs(11))},
        {"Hi on row 1", "Hi", saved("Hi" + crs(11))},
        {"leading blanks kept, trailing dropped", "  a  b   ", saved("  a  b" + crs(11))},
        {"backspace only moves, overtype", "abc\b\bX", saved("aXc" + crs(11))},
        {"backspace on column 1 goes up", "\r\bZ", saved(std::string(60, ' ') + "Z" + crs(11))},
        {"Enter to the next row", "a\rb\r\rc", saved("a\rb\r\rc" + crs(8))},
        {"Ctrl+J is Enter, on row 1 too", "a\nb", saved("a\rb" + crs(10))},
        {"code 30 saved",
         "a\x1e"
         "b",
         saved("a\x1e"
               "b" +
               crs(11))},
        {"code 255 saved", "\xff", saved("\xff" + crs(11))},
        {"control codes written", "\x01\x1a\t", saved("\x01\x1a\t" + crs(11))},
        {"bell not written", "a\ab", saved("ab" + crs(11))},
        {"typing wraps at column 61", row61 + "x", saved(row61 + "\rx" + crs(10))},
        {"Esc, N, typing at the corner is ignored, more typing", "ab\x1bnc" + ctrlhome() + "X",
         saved("Xb" + crs(11))},
        {"Alt+Y and Alt+X neither save nor finish", "a" + ext(sc_alty) + ext(sc_altx) + "b",
         saved("ab" + crs(11))},
        {"Esc and an extended key goes on editing", "a\x1b" + ext(sc_up) + ctrlhome() + "b",
         saved("b" + crs(11))},
        {"Ctrl+J on row 11 does nothing", "top" + ext(sc_ctrlend) + ext(sc_left) + "\n",
         saved("top" + crs(11))},
        {"Ctrl+J on row 11 keeps the column", "top" + ext(sc_ctrlend) + ext(sc_home) + "\nlast",
         saved("top" + crs(10) + "last\r")},
        {"pasted rows with line feeds", "one\ntwo\n  three", saved("one\rtwo\r  three" + crs(9))},
    };
    for (const typecase &k : cases) {
        std::remove((dir / "m.txt").c_str());
        EXPECT_TRUE(run(edit, newfile + k.keys + done)) << k.name;
        EXPECT_BYTES(k.file, file("m.txt")) << k.name;
        EXPECT_EQ(conscreen().attr, 7) << k.name;
        EXPECT_EQ(conscreen().left, 1) << k.name;
        EXPECT_EQ(conscreen().bottom, 25) << k.name;
    }
}

TEST_F(editt, full_window_is_682_bytes)
{
    // The window has 11 * 61 = 671 cells, but the last one takes no character, so 670 of the 700
    // are kept. With 11 carriage returns and the zero byte that makes 682 bytes.
    std::string typed(700, 'w'); // more than fits: the bottom right cell stops it
    // Changing letters tell the rows apart: row 1 starts with a and row 2 with j, since 61 % 26 is
    // 9. A lost or shifted row would not match.
    for (size_t i = 0; i < typed.size(); i++) typed[i] = static_cast<char>('a' + i % 26);
    EXPECT_TRUE(run(edit, newfile + typed + done));
    std::string want;
    for (int row = 0; row < 11; row++)
        want += typed.substr(static_cast<size_t>(row) * 61, row < 10 ? 61 : 60) + "\r";
    EXPECT_BYTES(saved(want), file("m.txt"));
    EXPECT_EQ(file("m.txt").size(), 682u);
}

// One key pressed at a start position and the position expected after it, both counted from 1
// within the window.
struct movecase {
    const char *name;
    int x, y;        // start
    std::string key; // one key
    int wantx, wanty;
};

TEST_F(editt, cursor_movement)
{
    const std::vector<movecase> cases = {
        {"Home", 5, 3, ext(sc_home), 1, 3},
        {"Up", 5, 3, ext(sc_up), 5, 2},
        {"Up on row 1", 5, 1, ext(sc_up), 5, 1},
        {"Left", 5, 3, ext(sc_left), 4, 3},
        {"Left on column 1", 1, 3, ext(sc_left), 61, 2},
        {"Left at (1,1)", 1, 1, ext(sc_left), 1, 1},
        {"Right", 5, 3, ext(sc_right), 6, 3},
        {"Right on column 61", 61, 3, ext(sc_right), 1, 4},
        {"Right at (61,11)", 61, 11, ext(sc_right), 61, 11},
        {"End", 5, 3, ext(sc_end), 61, 3},
        {"Down", 5, 3, ext(sc_down), 5, 4},
        {"Down on row 11", 5, 11, ext(sc_down), 5, 11},
        {"Ctrl+End", 5, 3, ext(sc_ctrlend), 61, 11},
        {"Ctrl+Home", 5, 3, ext(sc_ctrlhome), 1, 1},
        {"PgUp does nothing", 5, 3, ext(sc_pgup), 5, 3},
        {"F1 does nothing", 5, 3, ext(sc_f1), 5, 3},
        {"Backspace", 5, 3, "\b", 4, 3},
        {"Backspace on column 1", 1, 3, "\b", 61, 2},
        {"Backspace at (1,1)", 1, 1, "\b", 1, 1},
        {"Enter", 5, 3, "\r", 1, 4},
        {"Enter on row 11", 5, 11, "\r", 5, 11},
        {"a character", 5, 3, "a", 6, 3},
        {"a character at column 61", 61, 3, "a", 1, 4},
        {"a character at (61,11)", 61, 11, "a", 61, 11},
        {"Enter at (61,11)", 61, 11, "\r", 61, 11},
    };
    for (const movecase &k : cases) {
        // From (1,1), y - 1 times Down and x - 1 times Right reach the start: 2 and 4 for (5,3).
        // Going down first and at most 60 steps right never wraps to another row.
        std::string keys = newfile + ctrlhome();
        for (int i = 1; i < k.y; i++) keys += ext(sc_down);
        for (int i = 1; i < k.x; i++) keys += ext(sc_right);
        // The session is left without saving, so m.txt stays missing for the next case and the
        // cursor is still that of the editing window.
        EXPECT_FALSE(run(edit, keys + k.key)) << k.name;
        EXPECT_EQ(wherex(), k.wantx) << k.name;
        EXPECT_EQ(wherey(), k.wanty) << k.name;
        // moving never writes
        if (k.key != "a") {
            std::string box = scrtext(10, 2, 70, 12);
            EXPECT_EQ(box.find_first_not_of(" \n"), std::string::npos) << k.name;
        }
    }
}

// Three separate sessions show the window while typing, with the finish box open, and after the
// box is refused.
TEST_F(editt, screens)
{
    EXPECT_FALSE(run(edit, newfile + "Hi"));
    for (int row = 1; row <= 25; row++)
        for (int col = 1; col <= 80; col++) {
            bool box = col >= 10 && col <= 70 && row >= 2 && row <= 12;
            if (scrattr(col, row) != (box ? 30 : 7)) {
                ADD_FAILURE() << "attribute at " << col << "," << row;
                return;
            }
        }
    EXPECT_EQ(scrrow(2).substr(9, 3), "Hi ");
    EXPECT_EQ(scrrow(13), std::string(80, ' '));

    EXPECT_FALSE(run(edit, newfile + "Hi\x1b"));
    // The finish box covers columns 27 to 52 of rows 14 to 16, below the editing window, so the
    // text is not covered.
    EXPECT_EQ(scrtext(27, 14, 52, 16),
              std::string(26, ' ') + "\n Finished Editing (y/N)   \n" + std::string(26, ' '));
    EXPECT_EQ(scrattr(27, 14), 30);
    EXPECT_EQ(scrattr(52, 16), 30);

    EXPECT_FALSE(run(edit, newfile + "Hi\x1bn"));
    EXPECT_EQ(scrtext(27, 14, 52, 16),
              std::string(26, ' ') + "\n" + std::string(26, ' ') + "\n" + std::string(26, ' '));
    // Refusing the box blanks its cells with attribute 0 instead of the background's 7; the cell
    // just left of it, in column 26, was never part of it.
    EXPECT_EQ(scrattr(27, 14), 0);
    EXPECT_EQ(scrattr(52, 16), 0);
    EXPECT_EQ(scrattr(26, 15), 7);
    // The cursor does not return to where it was after "Hi" but waits in the last cell, where
    // typing is ignored until it is moved.
    EXPECT_EQ(wherex(), 61);
    EXPECT_EQ(wherey(), 11);
    EXPECT_EQ(conscreen().left, 10);
    EXPECT_EQ(conscreen().attr, 30);
}

TEST_F(editt, name_dialogue)
{
    EXPECT_FALSE(run(edit, "toolongname.txt\r"));
    EXPECT_EQ(scrrow(10).substr(0, 45), "         Enter Textfile to edit: toolongname.");
    EXPECT_EQ(scrrow(11).substr(0, 35), "         Edit: toolongname.  [y/N] ");
    // anything but Y asks again; the file named last is the one edited
    EXPECT_TRUE(run(edit, "a.txt\rnb.txt\r\rm.txt\rYy" + done));
    EXPECT_FALSE(fileexists(dir / "a.txt"));
    EXPECT_FALSE(fileexists(dir / "b.txt"));
    EXPECT_EQ(file("m.txt"), saved(crs(11)));
}

TEST_F(editt, create_question)
{
    for (const char *answer : {"n", "N"}) {
        EXPECT_TRUE(run(edit, std::string("m.txt\ry") + answer));
        EXPECT_FALSE(fileexists(dir / "m.txt"));
        EXPECT_EQ(scrrow(13).substr(9, 37), "m.txt doesn't exist, create it [Y/n] ");
        EXPECT_EQ(scrrow(13)[46], 'N');
        EXPECT_EQ(conscreen().attr, 7);
    }
    // Any of these keys creates the file; only n and N above decline. The A typed next is alone on
    // row 1, so the answer itself did not reach the window.
    for (const char *answer : {"\x1b", "\r", "q", "Y"}) {
        std::remove((dir / "m.txt").c_str());
        EXPECT_TRUE(run(edit, std::string("m.txt\ry") + answer + "A" + done)) << answer;
        EXPECT_EQ(file("m.txt"), saved("A" + crs(11))) << answer;
    }
}

// A file to load, the window and cursor it gives, and the bytes saved from it. Entries of rows
// that are not given are null and stand for empty rows. The others may point into local strings,
// which must outlive the table.
struct loadcase {
    const char *name;
    std::string before;
    const char *rows[11]; // the window after loading, trailing blanks left out
    int x, y;
    std::string after; // saved without a change
};

TEST_F(editt, load_and_save_again)
{
    const std::string r61(61, 'f'), r60(60, 'g');
    const std::string fullfile = [&] {
        std::string t;
        for (int i = 0; i < 10; i++) t += r61 + "\r";
        return saved(t + r60 + "\r");
    }();
    // Eight rows of 63 bytes make 504, and "seven.." fills offsets 504 to 510. The carriage return
    // is then the last byte of the first 512 and its line feed the first of the next, so a reader
    // that forgot the pair between reads would add a row.
    std::string crlfsplit; // its byte 511 a CR, 512 the LF after it
    for (int i = 0; i < 8; i++) crlfsplit += r61 + "\r\n";
    crlfsplit += "seven..\r\nend\r\n";
    // Loading follows the rules of typing: a row of 61 has already wrapped, so the carriage return
    // after it adds no empty row, backspace moves back for overtyping, and bells are skipped. On
    // row 11 a carriage return does nothing, which joins 11, 12 and 13 into "111213" with the
    // cursor at column 7.
    const std::vector<loadcase> cases = {
        {"Hi", saved("Hi" + crs(11)), {"Hi"}, 1, 11, saved("Hi" + crs(11))},
        {"empty", saved(crs(11)), {}, 1, 11, saved(crs(11))},
        {"empty file", "", {}, 1, 1, saved(crs(11))},
        {"rows with blanks",
         saved("  one\r\r three  x\r" + crs(8)),
         {"  one", "", " three  x"},
         1,
         11,
         saved("  one\r\r three  x\r" + crs(8))},
        {"a full row in the middle",
         saved("a\r" + r61 + "\rb\r" + crs(7) + "last\r"),
         {"a", r61.c_str(), "b", "", "", "", "", "", "", "", "last"},
         5,
         11,
         saved("a\r" + r61 + "\rb\r" + crs(7) + "last\r")},
        {"a full window",
         fullfile,
         {r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(),
          r61.c_str(), r61.c_str(), r61.c_str(), r60.c_str()},
         61,
         11,
         fullfile},
        {"no NUL", "ab\rcd", {"ab", "cd"}, 3, 2, saved("ab\rcd" + crs(10))},
        {"stops at the first NUL", std::string("ab\r\0cd", 6), {"ab"}, 1, 2, saved("ab" + crs(11))},
        {"CR LF is one row end", "ab\r\ncd\r\n", {"ab", "cd"}, 1, 3, saved("ab\rcd" + crs(10))},
        {"a lone LF is one row end",
         "ab\n  cd\n\n  e\n",
         {"ab", "  cd", "", "  e"},
         1,
         5,
         saved("ab\r  cd\r\r  e" + crs(8))},
        {"CR LF split between two reads of 512 bytes",
         crlfsplit,
         {r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(), r61.c_str(),
          r61.c_str(), "seven..", "end"},
         1,
         11,
         saved(std::string() + r61 + "\r" + r61 + "\r" + r61 + "\r" + r61 + "\r" + r61 + "\r" +
               r61 + "\r" + r61 + "\r" + r61 + "\rseven..\rend\r\r")},
        {"code 30 loaded",
         saved("a\x1e"
               "b" +
               crs(11)),
         {"a\x1e"
          "b"},
         1,
         11,
         saved("a\x1e"
               "b" +
               crs(11))},
        {"rows past 11 go on on row 11",
         saved("1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12\r13\r"),
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "111213"},
         7,
         11,
         saved("1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r111213\r")},
        {"backspace and bell in a file", "ab\bc\ad", {"acd"}, 4, 1, saved("acd" + crs(11))},
    };
    for (const loadcase &k : cases) {
        putfile(dir / "m.txt", k.before);
        // Loaded once without saving, to look at the window and cursor; the file is unchanged, so
        // the second run below loads the same bytes and saves them.
        EXPECT_FALSE(run(edit, "m.txt\ry")) << k.name;
        for (int row = 0; row < 11; row++) {
            std::string want = k.rows[row] ? k.rows[row] : "";
            // Padded to the window's width, so that leftovers to the right of the text would fail.
            want.resize(61, ' ');
            EXPECT_EQ(scrtext(10, row + 2, 70, row + 2), want) << k.name << " row " << row + 1;
        }
        EXPECT_EQ(wherex(), k.x) << k.name;
        EXPECT_EQ(wherey(), k.y) << k.name;
        EXPECT_TRUE(run(edit, "m.txt\ry" + done)) << k.name;
        EXPECT_BYTES(k.after, file("m.txt")) << k.name;
    }
}

// Characters past the corner scroll the window while a file is loaded, unlike typed ones, which
// are ignored there. 5000 characters are 81 full rows and 59 more; the last 11 rows stay, 10 full
// ones and the 59.
TEST_F(editt, long_file_scrolls_and_saves_the_window)
{
    // far longer than the window: shown through the console, scrolling; 11 rows kept
    std::string big(5000, 'x');
    putfile(dir / "m.txt", big);
    EXPECT_TRUE(run(edit, "m.txt\ry" + done));
    std::string t = file("m.txt");
    EXPECT_LE(t.size(), 682u);
    std::string row(61, 'x');
    size_t rest = 5000 % 61;
    std::string want;
    for (int i = 0; i < 10; i++) want += row + "\r";
    want += std::string(rest, 'x') + "\r";
    EXPECT_BYTES(saved(want), t);
}

// After the directory refuses the text, the new name given at the prompt must receive what was
// typed: "Hi" arrives in m.txt.
TEST_F(editt, unwritable_file_asks_for_another_name)
{
    ASSERT_EQ(mkdir((dir / "dir.txt").c_str(), 0755), 0);
    EXPECT_TRUE(run(edit, "dir.txt\ryyHi" + done + "m.txt\r"));
    EXPECT_EQ(file("m.txt"), saved("Hi" + crs(11)));
    EXPECT_EQ(scrrow(1).substr(0, 30), "Error Opening dir.txt for outp");
    EXPECT_EQ(scrrow(2).substr(0, 15), "Is a directory "); // the cause, on the row below
    EXPECT_EQ(scrrow(3).substr(0, 47), "Save under another name (Enter discards): m.txt");
}

// Enter alone at the prompt for another name discards the text, and the final blank answers "Press
// a key". The missing directory is not created.
TEST_F(editt, unwritable_file_given_up)
{
    EXPECT_TRUE(run(edit, "no\\m.txt\ryyHi" + done + "\r "));
    EXPECT_FALSE(fileexists(dir / "no"));
    EXPECT_EQ(scrtext(1, 1, 42, 4), "Error Opening no\\m.txt for output         \n"
                                    "No such file or directory                 \n"
                                    "Save under another name (Enter discards): \n"
                                    "Nothing saved. Press a key                ");
}

// Text that the window can't keep counts, not the length of the file: 14 empty row ends are no
// loss, but a 12th row with text is. So is a 62nd character in a row, or a 61st on row 11, which
// takes only 60.
TEST_F(editt, a_file_larger_than_the_window_is_said_to_be)
{
    const std::string r61(61, 'f');
    const struct {
        const char *name;
        std::string text;
        bool larger;
    } cases[] = {
        {"the editor's own layout", saved("Hi" + crs(11)), false},
        {"11 rows of CR LF", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n", false},
        {"empty rows below the 11th", saved("Hi" + crs(14)), false},
        {"a full row", r61 + "\r", false},
        {"a 12th row", saved(crs(11) + "12\r"), true},
        {"a row of 62", r61 + "g\r", true},
        {"a full last row", crs(10) + r61, true},
    };
    for (const auto &k : cases) {
        putfile(dir / "m.txt", k.text);
        EXPECT_FALSE(run(edit, "m.txt\ry")) << k.name;
        std::string note =
            k.larger ? "m.txt is larger than the window; only what it shows is saved" : "";
        // The note is compared up to column 80, so for a file that fits the row must be blank from
        // column 10 on.
        note.resize(71, ' ');
        EXPECT_EQ(scrrow(13).substr(9), note) << k.name;
        EXPECT_EQ(conscreen().left, 10) << k.name; // editing goes on in the window
        EXPECT_EQ(conscreen().attr, 30) << k.name;
    }
}

// The bells are those of a single session. Past the last cell x and y ring once each but Enter
// does not; of 14 characters in a name the 2 beyond the 12th ring; and so does each of two empty
// names.
TEST_F(editt, refused_characters_ring_the_bell)
{
    const struct {
        const char *name;
        std::string keys;
        int bells;
    } cases[] = {
        {"typing", newfile + "abc" + done, 0},
        {"past the last cell, each character", newfile + ext(sc_ctrlend) + "xy\r" + done, 2},
        {"past the name's 12 characters", "abcdefghijklmn\ryy" + done, 2},
        {"an empty file name", "\r\rm.txt\ryy" + done, 2},
    };
    for (const auto &k : cases) {
        EXPECT_TRUE(run(edit, k.keys)) << k.name;
        EXPECT_EQ(s.bells, k.bells) << k.name;
    }
    // The characters that rang were dropped from the name, so the file made is the one with 12.
    EXPECT_FALSE(fileexists(dir / "abcdefghijklmn"));
    EXPECT_EQ(file("abcdefghijkl"), saved(crs(11)));
    // an empty name is not asked about: the name is asked for again at once
    EXPECT_FALSE(run(edit, "\r"));
    EXPECT_EQ(scrrow(10).substr(9, 24), "Enter Textfile to edit: ");
    EXPECT_EQ(scrrow(11), std::string(80, ' '));
    EXPECT_EQ(wherex(), 34);
}

// An extended key is one key: at the questions that take one key it does nothing, and the
// finish box goes on editing as for any key but Y.
TEST_F(editt, extended_keys_at_the_questions)
{
    for (int key : {sc_pgdn, sc_f9, sc_shiftf1, sc_down, sc_right}) {
        // Each case puts the key before the answer that the question still waits for. At the
        // create question any key but n means yes, so a scan code taken as an answer would create
        // the file at once and the y after it would land in the window and in the saved bytes. At
        // the finish box the key closes the box, and the Esc in done opens it again.
        const struct {
            const char *name;
            std::string keys;
        } cases[] = {
            {"Edit: NAME [y/N]", "m.txt\r" + ext(key) + "yy" + done},
            {"create it [Y/n]", "m.txt\ry" + ext(key) + "y" + done},
            {"Finished Editing", newfile + "\x1b" + ext(key) + done},
        };
        for (const auto &k : cases) {
            std::remove((dir / "m.txt").c_str());
            EXPECT_TRUE(run(edit, k.keys)) << k.name << ", scan code " << key;
            EXPECT_EQ(s.next, s.keys.size()) << k.name << ", scan code " << key;
            EXPECT_BYTES(saved(crs(11)), file("m.txt")) << k.name << ", scan code " << key;
        }
    }
}
