// Which run a test is in: the default one, whose case counts find faults in seconds, or the
// long one under the CTest label long (quillon_long_test), which takes many more cases.
#pragma once

#include <cstdlib>

inline bool longrun()
{
    const char *v = std::getenv("QUILLON_LONG");
    return v && *v == '1';
}
