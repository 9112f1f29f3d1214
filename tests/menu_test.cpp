#include "screenrun.h"
#include "setup/setup.h"

#include <vector>

using menu = screenrun;

// Only the first nine entries are set; the others are null and must not be made into strings,
// hence the row test in expectpage().
static const char *const page[25] = {
    "",
    "",
    "",
    "",
    "         [C]  Edit Config File",
    "         [T]  Edit Text File",
    "         [Q]  Quit",
    "",
    "          Make Selection (C/T/Q) ",
};

static void expectpage()
{
    for (int row = 1; row <= 25; row++) {
        std::string want = row <= 9 ? page[row - 1] : "";
        want.resize(80, ' ');
        EXPECT_EQ(scrrow(row), want) << "row " << row;
        for (int col = 1; col <= 80; col++)
            if (scrattr(col, row) != 7) {
                ADD_FAILURE() << "attribute " << int(scrattr(col, row)) << " at " << col << ","
                              << row;
                // One wrong attribute is enough; going on could report up to 2000 cells.
                return;
            }
    }
    // The prompt in row 9 is 33 characters long, so the cursor waits in column 34.
    EXPECT_EQ(wherex(), 34);
    EXPECT_EQ(wherey(), 9);
}

TEST_F(menu, page_in_attribute_7)
{
    EXPECT_FALSE(run(config, ""));
    expectpage();
}

struct menucase {
    const char *name;
    std::string keys;
    int reads; // key reads until the menu returned
};

TEST_F(menu, keys)
{
    // An extended key arrives as a zero and a scan code, each read as a press of its own: two
    // reads, and q makes three.
    const std::vector<menucase> cases = {
        {"Q quits", "Q", 1},
        {"q quits", "q", 1},
        {"other keys redraw", "x1 \r\x1bq", 6},
        {"an extended key is two presses", ext(sc_altq) + "q", 3},
        {"Esc is not quit", "\x1bQ", 2},
    };
    for (const menucase &k : cases) {
        EXPECT_TRUE(run(config, k.keys)) << k.name;
        EXPECT_EQ(s.shows, k.reads) << k.name;
    }
}

TEST_F(menu, c_and_t_open_the_editors)
{
    const struct {
        const char *keys;
        const char *prompt;
    } cases[] = {
        {"c", "Enter Config file to edit: "},
        {"C", "Enter Config file to edit: "},
        {"t", "Enter Textfile to edit: "},
        {"T", "Enter Textfile to edit: "},
    };
    for (const auto &k : cases) {
        EXPECT_FALSE(run(config, k.keys)) << k.keys;
        std::string want = "         " + std::string(k.prompt);
        EXPECT_EQ(scrrow(10).substr(0, want.size()), want) << k.keys;
        EXPECT_EQ(wherex(), static_cast<int>(want.size()) + 1) << k.keys;
    }
}

TEST_F(menu, page_redrawn_after_an_editor)
{
    // a whole settings session, then a text session, each back on a light grey page
    EXPECT_FALSE(run(config, "ca.cfg\ryyq"));
    // The last q was used up in leaving the editor, so the menu is still running.
    expectpage();
    EXPECT_FALSE(run(config, "tm.txt\ryy\x1by"));
    expectpage();
    EXPECT_EQ(file("a.cfg"), "\n\n\n\n\n\n\n\n");
    EXPECT_EQ(file("m.txt"), std::string(11, '\r') + '\0');
    // With one more q than the first session, the menu itself ends.
    EXPECT_TRUE(run(config, "ca.cfg\ryyqq"));
}

TEST_F(menu, create_answered_n_returns_to_the_page)
{
    EXPECT_FALSE(run(config, "cnew.cfg\ryn"));
    expectpage();
    EXPECT_FALSE(fileexists(dir / "new.cfg"));
}

// An extended key is one key, whatever letter its scan code is: PgDn (81, Q), F9 (67, C) and
// Shift+F1 (84, T) neither quit nor open an editor, at the menu or from the key that ends
// "too long to edit".
TEST_F(menu, extended_keys_do_nothing)
{
    putfile(dir / "long.cfg", "a\nb\n12345\nY\n!\nN\nN\nx\n");
    for (int key : {sc_pgdn, sc_f9, sc_shiftf1, sc_down, sc_right}) {
        for (const std::string &keys : {ext(key) + "q", "clong.cfg\ry" + ext(key) + "q"}) {
            EXPECT_TRUE(run(config, keys)) << key;
            EXPECT_EQ(s.next, s.keys.size()) << key;
            expectpage();
        }
    }
}
