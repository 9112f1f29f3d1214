/*
 * Drives edconfig through scripted keystrokes and checks the settings file it writes and the text,
 * attributes, window and cursor it leaves on the screen. A test puts a.cfg in the fixture's
 * directory or leaves it out, hands run one string of keys and compares the results. The keys must
 * follow the order of the dialogue: name, Enter, y to confirm, y again if the file is to be
 * created, then item digits with their answers, and q to save. Where the keys stop early, run is
 * expected to return false and the screen is examined as it stood at that prompt.
 */
#include "screenrun.h"
#include "setup/setup.h"

#include <csignal>
#include <sys/resource.h>
#include <vector>

using edconfigt = screenrun;

// One session: the file before, the keys, the file after. An empty before is a file of no bytes,
// which differs from "<missing>", where the create question takes one key more.
struct sessioncase {
    const char *name;
    std::string before; // a.cfg before the session; "<missing>" for none
    std::string keys;   // from the name dialogue on
    std::string after;  // a.cfg after it
};

TEST_F(edconfigt, sessions_write_the_file)
{
    const std::string s80(80, 's');
    const std::string full =
        "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nFound   a file\n"; // as the editor writes
    // Reading the keys: in "a.cfg\ry34 2\r42\rq" the 3 picks item 3, "4 2" is refused for its
    // blank, 42 is taken at the same prompt and q saves. Items 1 to 7 are read as words, so an
    // empty line between a and b vanishes, while item 8 is a whole line and keeps its blanks.
    // Excess typing is dropped: 123456 for the area leaves 1234. Q is refused while an empty item
    // stands before a filled one, because the later items would move up when read back.
    const std::vector<sessioncase> cases = {
        {"new file, every item", "<missing>",
         "a.cfg\ry\r"
         "1c:\\bbs\\ezy.log\r2c:\\bbs\\\r312\r4y\r5@\r6n\r7Y\r8Found   a file\rq",
         full},
        {"new file saved empty", "<missing>", "a.cfg\ryYq", "\n\n\n\n\n\n\n\n"},
        {"create answered with Q", "<missing>", "a.cfg\ryQq", "\n\n\n\n\n\n\n\n"},
        {"create answered with Esc", "<missing>", "a.cfg\ry\x1bq", "\n\n\n\n\n\n\n\n"},
        {"unchanged file rewritten as it was", full, "a.cfg\ryQ", full},
        {"lower-case y confirms the name", full, "a.cfg\ryq", full},
        {"name asked again until Y", full, "b.cfg\rna.cfg\r\ra.cfg\ryq", full},
        {"flags 4, 6 and 7 upper-cased", full, "a.cfg\ry4n\r6y\r7n\r5a\r1x:\\low\\a\rq",
         "x:\\low\\a\nc:\\bbs\\\n12\nN\na\nY\nN\nFound   a file\n"},
        {"mode stored as typed", full, "a.cfg\ry5%\rq",
         "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n%\nN\nY\nFound   a file\n"},
        {"one character for a flag", full, "a.cfg\ry4yes\rq",
         "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nFound   a file\n"},
        {"four for the area", full, "a.cfg\ry3123456\rq",
         "c:\\bbs\\ezy.log\nc:\\bbs\\\n1234\nY\n@\nN\nY\nFound   a file\n"},
        {"Enter alone keeps an item", full, "a.cfg\ry8\r2\r4\r7\rq", full},
        {"Esc keeps an item", full,
         "a.cfg\ry8new\x1b"
         "2x\x1b"
         "4n\x1bq",
         full},
        {"a blank refused in item 3, then an answer", full, "a.cfg\ry34 2\r42\rq",
         "c:\\bbs\\ezy.log\nc:\\bbs\\\n42\nY\n@\nN\nY\nFound   a file\n"},
        {"blanks kept in the search string", full, "a.cfg\ry8 a  b \rq",
         "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\n a  b \n"},
        {"other keys only redraw", full, "a.cfg\ry9x0 \r\x1b" + ext(sc_up) + "q", full},
        {"Alt+N, 0 and then the 1 of its scan code, is one key and does nothing", full,
         "a.cfg\ry" + ext(sc_altn) + "x\rq", full},
        {"backspace while typing an answer", full, "a.cfg\ry3ab\b\bc\rq",
         "c:\\bbs\\ezy.log\nc:\\bbs\\\nc\nY\n@\nN\nY\nFound   a file\n"},
        {"80-character search kept whole", "a\nb\n1\nY\n!\nN\nN\n" + s80 + "\n", "a.cfg\ryq",
         "a\nb\n1\nY\n!\nN\nN\n" + s80 + "\n"},
        {"80 characters typed", full, "a.cfg\ry8" + s80 + "tail\rq",
         "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\n" + s80 + "\n"},
        {"Q refused while an empty item comes before a set one", "<missing>",
         "a.cfg\ryy4y\rq1x\rq2x\r3x\rq", "x\nx\nx\nY\n\n\n\n\n"},
        {"Q refused for an empty item before the search string", "<missing>",
         "a.cfg\ryy8a b\rq1a\r2b\r3c\r4d\r5e\r6f\rq7g\rq", "a\nb\nc\nD\ne\nF\nG\na b\n"},
        {"search line longer than 80 cut", "a\nb\n1\nY\n!\nN\nN\n" + s80 + "xyz\n", "a.cfg\ryq",
         "a\nb\n1\nY\n!\nN\nN\n" + s80 + "\n"},
        {"last line without a line feed", "a\nb\n1\nY\n!\nN\nN\nlast words", "a.cfg\ryq",
         "a\nb\n1\nY\n!\nN\nN\nlast words\n"},
        {"carriage returns and line feeds", "a\r\nb\\\r\n1\r\nY\r\n&\r\nN\r\nY\r\n two  words \r\n",
         "a.cfg\ryq", "a\nb\\\n1\nY\n&\nN\nY\n two  words \n"},
        {"carriage return ending the file", "a\r\nb\r\n1\r\nY\r\n&\r\nN\r\nY\r\nend\r", "a.cfg\ryq",
         "a\nb\n1\nY\n&\nN\nY\nend\r\n"},
        {"short file leaves items empty", "onlyone\n", "a.cfg\ryq", "onlyone\n\n\n\n\n\n\n\n"},
        {"empty file", "", "a.cfg\ryq", "\n\n\n\n\n\n\n\n"},
        {"items read as words", "a\n\nb\n1\nY\n!\nN\nN\nsearch\n", "a.cfg\ryq",
         "a\nb\n1\nY\n!\nN\nN\nsearch\n"},
        {"flags of two characters fit", "a\nb\n1\nYE\n!!\nNO\nNO\nx\n", "a.cfg\ryq",
         "a\nb\n1\nYE\n!!\nNO\nNO\nx\n"},
    };
    for (const sessioncase &k : cases) {
        // The cases share one directory, so the file of the case before must go first.
        std::remove((dir / "a.cfg").c_str());
        if (k.before != "<missing>") putfile(dir / "a.cfg", k.before);
        EXPECT_TRUE(run(edconfig, k.keys)) << k.name;
        EXPECT_BYTES(k.after, file("a.cfg")) << k.name;
        EXPECT_EQ(conscreen().attr, 7) << k.name; // the window and attribute of the end
        EXPECT_EQ(conscreen().top, 1) << k.name;
        EXPECT_EQ(conscreen().right, 80) << k.name;
    }
}

// Neither pass leaves a file behind, so the second meets the create question again without any
// cleaning up.
TEST_F(edconfigt, create_answered_n_leaves_everything)
{
    for (const char *keys : {"a.cfg\ryn", "a.cfg\ryN"}) {
        EXPECT_TRUE(run(edconfig, keys));
        EXPECT_FALSE(fileexists(dir / "a.cfg"));
        EXPECT_EQ(scrrow(13).substr(9, 36), "a.cfg doesn't exist, create it [Y/n]");
        EXPECT_EQ(scrrow(13)[46], 'N'); // the answer echoed upper-cased
        EXPECT_EQ(conscreen().attr, 7);
        EXPECT_EQ(conscreen().right - conscreen().left, 79);
    }
}

// The name takes 12 characters: of the 16 typed, m to p are dropped. The run stops at the
// confirmation, with the cursor one blank after "[y/N]", which ends in column 34.
TEST_F(edconfigt, name_dialogue_screen)
{
    EXPECT_FALSE(run(edconfig, "abcdefghijklmnop\r"));
    EXPECT_EQ(scrrow(10).substr(0, 48), "         Enter Config file to edit: abcdefghijkl");
    EXPECT_EQ(scrrow(11).substr(0, 37), "         Edit: abcdefghijkl  [y/N]   ");
    EXPECT_EQ(wherex(), 36);
    EXPECT_EQ(wherey(), 11);
}

// The rows of the item box for the settings the tests below write to a.cfg; the two must be
// changed together. Each label fills 20 columns, so a value starts in column 21 of the box.
static const char *const itembox[8] = {
    "1> BBS log        : c:\\bbs\\ezy.log",
    "2> BBS config     : c:\\bbs\\",
    "3> Message board  : 12",
    "4> Log file [Y/N] : Y",
    "5> Mode [!,@,%,&] : @",
    "6> Private [Y/N]  : N",
    "7> Aliases [Y/N]  : Y",
    "8> Search String  : Found   a file",
};

TEST_F(edconfigt, item_box_and_prompt_box)
{
    putfile(dir / "a.cfg", "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nFound   a file\n");
    EXPECT_FALSE(run(edconfig, "a.cfg\ry"));
    for (int row = 1; row <= 25; row++) {
        // Starting from a blank row makes stray text anywhere on the screen fail, not only a wrong
        // item.
        std::string want(80, ' ');
        if (row >= 2 && row <= 9)
            want.replace(9, std::string(itembox[row - 2]).size(), itembox[row - 2]);
        if (row == 14) want.replace(9, 30, " Edit which line <Q to quit>: ");
        EXPECT_EQ(scrrow(row), want) << "row " << row;
        for (int col = 1; col <= 80; col++) {
            // Both boxes span columns 10 to 70; row 13 between them keeps the attribute of the
            // background.
            bool box =
                col >= 10 && col <= 70 && ((row >= 2 && row <= 12) || (row >= 14 && row <= 17));
            if (scrattr(col, row) != (box ? 30 : 7)) {
                ADD_FAILURE() << "attribute at " << col << "," << row;
                // One wrong cell is enough: without the return a misplaced box would report
                // hundreds.
                return;
            }
        }
    }
    // The cursor counts from the prompt box's corner at (10,14): after the 30 characters of the
    // question it is at (31,1), which is column 40 of row 14 on the screen.
    EXPECT_EQ(wherex(), 31);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(edconfigt, prompts_for_each_item)
{
    const char *const prompts[8] = {
        "Drive:\\path\\name.ext of BBS Log file [c:\\bbs\\ezy.log]",
        "Drive:\\path\\  of BBS config file [c:\\bbs\\]",
        "Message area number to post message on [1-1024]",
        "Output to log file [Y/N]",
        "Output Mode [! Logfile only @ to sysop % to user & to both]",
        "Make message Private [Y/N]",
        "Use Aliases in To: and From: fields [Y/N]",
        "String to look for in log [must match exactly]",
    };
    // No run gets as far as q, so a.cfg is never written and each one starts with the create
    // question again.
    for (int i = 0; i < 8; i++) {
        std::string keys = "a.cfg\ryy";
        keys += static_cast<char>('1' + i);
        keys += "ab";
        EXPECT_FALSE(run(edconfig, keys));
        std::string p = prompts[i];
        EXPECT_EQ(scrrow(14).substr(9, 30), " Edit which line <Q to quit>: ") << i;
        EXPECT_EQ(scrrow(15).substr(9, p.size()), p) << i;
        // Items 4 to 7 have indexes 3 to 6 here. The b is dropped there, and the a is still lower
        // case because Enter has not been pressed.
        std::string typed = i >= 3 && i <= 6 ? "a" : "ab"; // one character for a flag
        EXPECT_EQ(scrrow(16).substr(9, 3), typed + std::string(3 - typed.size(), ' ')) << i;
        EXPECT_EQ(wherey(), 3) << i;
    }
}

// The box is 61 columns wide: after the label's 20, 41 of the 80 characters fit on the first row
// and 39 go on the next, followed by 22 blanks. Item 2 therefore moves from row 3 to row 4.
TEST_F(edconfigt, long_value_wraps_in_the_box)
{
    EXPECT_FALSE(run(edconfig, "a.cfg\ryy1" + std::string(80, 'p') + "\r"));
    EXPECT_EQ(scrrow(2).substr(9, 61), "1> BBS log        : " + std::string(41, 'p'));
    EXPECT_EQ(scrrow(3).substr(9, 61), std::string(39, 'p') + std::string(22, ' '));
    EXPECT_EQ(scrrow(4).substr(9, 22), "2> BBS config     :   ");
}

// Each text has one word just too long for its item, such as 5 characters for the area or 3 for a
// flag. The session ends there with the file untouched, whereas a search string over 80 characters
// is cut and the session goes on.
TEST_F(edconfigt, word_too_long_for_its_field_is_refused)
{
    const struct {
        int item;
        std::string text;
    } cases[] = {
        {1, std::string(81, 'l') + "\nb\n1\nY\n!\nN\nN\nx\n"},
        {2, "a\n" + std::string(81, 'c') + "\n1\nY\n!\nN\nN\nx\n"},
        {3, "a\nb\n12345\nY\n!\nN\nN\nx\n"},
        {4, "a\nb\n1\nYES\n!\nN\nN\nx\n"},
        {7, "a\nb\n1\nY\n!\nN\nNOPE\nx\n"},
    };
    for (const auto &k : cases) {
        putfile(dir / "a.cfg", k.text);
        EXPECT_TRUE(run(edconfig, "a.cfg\ry "));
        EXPECT_BYTES(k.text, file("a.cfg"));
        std::string msg = "Item " + std::to_string(k.item) + " of a.cfg is too long to edit.";
        EXPECT_EQ(scrrow(13).substr(9, msg.size()), msg);
        // The blank at the end of the keys is the key awaited after the message; this shows that
        // it was read.
        EXPECT_EQ(s.next, s.keys.size());
    }
}

// A directory can't be opened for writing, so q fails and a new name is asked for. The settings
// typed so far must survive that: item 1 is found in b.cfg.
TEST_F(edconfigt, unwritable_file_asks_for_another_name)
{
    ASSERT_EQ(mkdir((dir / "dir.cfg").c_str(), 0755), 0);
    EXPECT_TRUE(run(edconfig, "dir.cfg\ryy1y\rqb.cfg\r"));
    EXPECT_EQ(file("b.cfg"), "y\n\n\n\n\n\n\n\n");
    // the box has scrolled up one row under the cause, on the row below the message
    EXPECT_EQ(scrrow(14).substr(9, 42), "t                                         ");
    EXPECT_EQ(scrrow(15).substr(9, 42), "Is a directory                            ");
    EXPECT_EQ(scrrow(16).substr(9, 47), "Save under another name (Enter discards): b.cfg");
}

// The backslash separates directories, so the missing directory no makes the save fail. Enter
// alone then gives up, and the last blank answers "Press a key". The name is one character longer
// than dir.cfg above, so "ut" instead of "t" wraps onto the next row.
TEST_F(edconfigt, unwritable_file_given_up)
{
    EXPECT_TRUE(run(edconfig, "no\\a.cfg\ryy1y\rq\r "));
    EXPECT_FALSE(fileexists(dir / "no"));
    EXPECT_EQ(scrtext(10, 14, 70, 17),
              "ut                                                           \n"
              "No such file or directory                                    \n"
              "Save under another name (Enter discards):                    \n"
              "Nothing saved. Press a key                                   ");
    EXPECT_EQ(conscreen().attr, 7);
}

// Writes past a few bytes fail for the test's process while it lives.
struct filesizelimit {
    rlimit old;
    explicit filesizelimit(rlim_t most)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process; ignored, the write fails with EFBIG instead, which
        // is the "File too large" the test expects.
        signal(SIGXFSZ, SIG_IGN);
        rlimit r = old;
        // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
        // limit again without privileges.
        r.rlim_cur = most;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    // The limit holds for the whole process, so later tests could not write their files if it
    // stayed.
    ~filesizelimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// Eight empty items are 8 line feeds and just fit; the y in item 1 makes 9 bytes. Both a.cfg and
// then b.cfg fail, Enter discards and the blank answers the last message.
TEST_F(edconfigt, failed_write_is_reported)
{
    filesizelimit limit(8); // room for an empty settings file, not for one more byte
    EXPECT_TRUE(run(edconfig, "a.cfg\ryy1y\rqb.cfg\r\r "));
    EXPECT_EQ(scrtext(10, 14, 70, 17),
              "Error Writing b.cfg                                          \n"
              "File too large                                               \n"
              "Save under another name (Enter discards):                    \n"
              "Nothing saved. Press a key                                   ");
    EXPECT_EQ(file("a.cfg"), "<missing>") << "no file cut short is left";
}

// Items 1 to 7 are read back as words: a blank in one of them, an empty Enter and Esc at its
// prompt never move the items after it, and the file opens again as it was written.
TEST_F(edconfigt, every_item_reads_back_after_blanks_enter_and_esc)
{
    const std::string full = "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nFound   a file\n";
    for (int item = 1; item <= 7; item++) {
        const std::string key(1, static_cast<char>('0' + item));
        // A flag takes a single character, so a lone blank is the only answer with a blank that
        // can be tried there.
        const std::string answer = item <= 3 ? "x y" : " ";
        // Three ways to leave the item as it was: a refused answer given up with Esc, Enter alone,
        // and Esc alone.
        for (const std::string &typed : {key + answer + "\r\x1b", key + "\r", key + "\x1b"}) {
            putfile(dir / "a.cfg", full);
            EXPECT_TRUE(run(edconfig, "a.cfg\ry" + typed + "q")) << item << ": " << typed;
            EXPECT_EQ(s.next, s.keys.size()) << item << ": " << typed;
            EXPECT_BYTES(full, file("a.cfg")) << item << ": " << typed;
            // The saved file is opened again without q, so that the box shows how each item was
            // read back.
            EXPECT_FALSE(run(edconfig, "a.cfg\ry")) << item << ": " << typed;
            for (int row = 0; row < 8; row++)
                EXPECT_EQ(scrrow(row + 2).substr(9, std::string(itembox[row]).size()), itembox[row])
                    << item << ": " << typed << ", reopened, row " << row + 1;
        }
    }
}

// The refusal takes the place of the prompt on row 15, and the answer row below is emptied with
// the cursor at its start, ready for another try.
TEST_F(edconfigt, a_blank_is_refused_on_the_prompt_row)
{
    putfile(dir / "a.cfg", "c:\\bbs\\ezy.log\nc:\\bbs\\\n12\nY\n@\nN\nY\nFound   a file\n");
    EXPECT_FALSE(run(edconfig, "a.cfg\ry1c:\\my bbs\\ezy.log\r"));
    EXPECT_EQ(scrtext(10, 14, 70, 17),
              " Edit which line <Q to quit>:                                \n"
              "Item 1 is one word: type it without blanks                   \n"
              "                                                             \n"
              "                                                             ");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 3);
}

// An extended key is one key: at "Edit which line" and at the key after "too long to edit"
// it does nothing, whatever letter its scan code is.
TEST_F(edconfigt, extended_keys_at_the_questions)
{
    // PgDn's scan code is 81, the letter Q: read as a key of its own it would end the session and
    // leave the final q unread, which the check of s.next would show.
    for (int key : {sc_pgdn, sc_f9, sc_shiftf1, sc_down, sc_right}) {
        std::remove((dir / "a.cfg").c_str());
        EXPECT_TRUE(run(edconfig, "a.cfg\ryy" + ext(key) + "q")) << key;
        EXPECT_EQ(s.next, s.keys.size()) << key;
        EXPECT_EQ(file("a.cfg"), "\n\n\n\n\n\n\n\n") << key;
    }
}

// Items 1 and 2 are both empty before item 3, and the first of them is named. The cursor returns
// to the question, and nothing has been written yet.
TEST_F(edconfigt, q_refused_for_an_empty_item_is_said_under_the_question)
{
    EXPECT_FALSE(run(edconfig, "a.cfg\ryy3x\rq"));
    EXPECT_EQ(scrtext(10, 14, 70, 17),
              " Edit which line <Q to quit>:                                \n"
              "Item 1 is empty: fill it in, or the items after it move up   \n"
              "                                                             \n"
              "                                                             ");
    EXPECT_EQ(wherex(), 31);
    EXPECT_EQ(wherey(), 1);
    EXPECT_FALSE(fileexists(dir / "a.cfg"));
}
