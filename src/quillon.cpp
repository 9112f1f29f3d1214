#include "quillon.h"

#include <cstdio>

int quillon(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::printf("Quillon V%s\n", QUILLON_VERSION);
    return 0;
}
