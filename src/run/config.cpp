/*
 * Builds a run's file names by appending fixed extensions to the base.
 */
#include "run/config.h"

RunNames runnames(const char *base)
{
    std::string b = base;
    return {b, b + ".cfg", b + ".lgc", b + ".log", b + ".pos", b + ".hdr"};
}
