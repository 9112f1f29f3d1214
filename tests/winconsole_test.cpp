// The Windows console as the set-up screens take it and give it back (a Windows test: under
// wine the console is there when the test runs in a terminal, as in tmux, and not when its
// output goes to a pipe, as under CTest).
#include "os/os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <windows.h>

static bool console()
{
    DWORD m;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &m) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &m);
}

TEST(winconsole, without_a_console_nothing_is_taken)
{
    if (console()) GTEST_SKIP() << "a console is there";
    UINT cp = GetConsoleOutputCP();
    errno = 0;
    EXPECT_EQ(os.startterminal("left"), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(GetConsoleOutputCP(), cp);
    os.giveterminal(); // nothing to give back: nothing written
}

TEST(winconsole, taken_in_code_page_437_and_given_back_as_found)
{
    if (!console()) GTEST_SKIP() << "no console: run it in a terminal";
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    UINT cp = GetConsoleOutputCP();
    DWORD inmode, outmode;
    ASSERT_TRUE(SetConsoleOutputCP(850));
    ASSERT_TRUE(GetConsoleMode(in, &inmode) && GetConsoleMode(out, &outmode));
    ASSERT_EQ(os.startterminal(""), 0);
    ASSERT_EQ(os.rawterminal(true), 0);
    DWORD m;
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    ASSERT_TRUE(GetConsoleMode(out, &m));
    EXPECT_TRUE(m & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    ASSERT_TRUE(GetConsoleMode(in, &m));
    EXPECT_FALSE(m & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    EXPECT_TRUE(m & ENABLE_WINDOW_INPUT);
    int cols = 0, rows = 0;
    EXPECT_TRUE(os.termsize(cols, rows));
    EXPECT_GT(cols, 0);
    EXPECT_GT(rows, 0);
    os.giveterminal();
    EXPECT_EQ(GetConsoleOutputCP(), 850u);
    ASSERT_TRUE(GetConsoleMode(in, &m));
    EXPECT_EQ(m, inmode);
    ASSERT_TRUE(GetConsoleMode(out, &m));
    EXPECT_EQ(m, outmode);
    SetConsoleOutputCP(cp);
}
