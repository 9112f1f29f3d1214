#include "setup/setup.h"

#include <cstdio>

int runsetup()
{
    std::printf("The set-up screens are not built yet.\n");
    return 0;
}
