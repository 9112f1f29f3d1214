// What the scanner run prints on the screen (standard output).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// Prints formatted text. To a file or a pipe the bytes go out exactly; on a terminal
// they are shown as onscreen() makes them, so text from the BBS's files cannot drive it.
void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void vsay(const char *fmt, va_list ap) __attribute__((format(printf, 1, 0)));
// The same for standard error, judged by whether standard error is a terminal: messages
// name files as the settings and config.ezy give them. Standard output is flushed first,
// so that the two in one file keep the order in which they were said.
void warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// How a terminal is shown the text: its line ends "\n" (with a "\r" right after one) as
// they are; every other control byte, and the bytes from 128 up, as their DOS glyphs in
// UTF-8, or without UTF-8 as ^X for a control byte and M- before a byte from 128 up.
std::string onscreen(std::string_view s, bool utf8);
