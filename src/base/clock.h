// The time a run measures its waits in.
#pragma once

#include <cstdint>

// Milliseconds of a clock that only goes forward, 64-bit: a follow runs for longer than a
// 32-bit count of them lasts (24.8 days).
int64_t nowms();
