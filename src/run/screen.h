// What the scanner run prints on the screen (standard output).
#pragma once

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
