/*
 * Formats its arguments as printf does and writes them to standard output.
 */
#include "run/screen.h"

#include <cstdarg>
#include <cstdio>

void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stdout, fmt, ap);
    va_end(ap);
}
