/*
 * Turns the monotonic clock into milliseconds, widening the seconds before multiplying.
 */
#include "base/clock.h"

#include <ctime>

int64_t nowms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}
