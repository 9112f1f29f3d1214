#include "quillon.h"

#include "setup/setup.h"

#include <cstdio>

int quillon(int argc, char **argv)
{
    if (argc == 1) return runsetup();
    (void)argv;
    std::printf("Quillon V%s\n", QUILLON_VERSION);
    return 0;
}
