/*
 * Hands the command line to quillon, whose result becomes the exit status.
 */
#include "quillon.h"

int main(int argc, char **argv)
{
    return quillon(argc, argv);
}
