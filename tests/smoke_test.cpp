#include "fileutil.h"

#include <cstdio>
#include <string>

TEST(smoke, binary_runs)
{
    std::string cmd = QUILLON_SH " --version";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}
