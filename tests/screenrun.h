// Runs a set-up screen on a script of keys inside a temporary working directory.
#pragma once

#include "console/conio.h"
#include "console/script.h"
#include "fileutil.h"
#include "os/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

struct screenrun : ::testing::Test {
    tmpdir dir;
    std::string home;
    script s;

    void SetUp() override
    {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        home = buf;
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1); // no drive map of the machine's own
    }
    void TearDown() override { ASSERT_EQ(chdir(home.c_str()), 0); }

    // True when the screen returned before the keys ran out.
    bool run(void (*screenfn)(), const std::string &keys)
    {
        scriptopen(s, keys);
        try {
            screenfn();
        } catch (const scriptend &) {
            return false;
        }
        return true;
    }
    std::string file(const char *name) { return getfile(dir / name); }
};

// Runs screenfn on a script of keys inside the directory dir, outside a screenrun fixture
// (a test that compares the scripted screen with the real terminal's): the working
// directory and the console are as before afterwards. False when dir could not be entered.
inline bool scriptin(const tmpdir &dir, void (*screenfn)(), const std::string &keys)
{
    char home[4096];
    if (!getcwd(home, sizeof home) || chdir(dir.path.c_str()) != 0) return false;
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    script s;
    scriptopen(s, keys);
    try {
        screenfn();
    } catch (const scriptend &) {
    }
    conclose();
    return chdir(home) == 0;
}

// An extended key as the console delivers it: 0, then the scan code.
inline std::string ext(int scan)
{
    return std::string(1, '\0') + static_cast<char>(scan);
}
