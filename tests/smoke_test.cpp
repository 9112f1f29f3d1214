/*
 * Starts the built program through the shell with --version and expects exit status 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(smoke, binary_runs)
{
    std::string cmd = std::string(QUILLON_BIN) + " --version";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}
