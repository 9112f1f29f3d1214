// The message text that every posted message carries: BASE.lgc and the tagline.
#pragma once

enum { textcap = 2024 }; // the text, its tagline and the terminating zero

extern const char tagline[];

// Loads the file's text up to its first zero byte and appends "\r" and the tagline into
// outtext (textcap bytes). A text too long to fit is cut, with a warning on standard
// error. Prints the failure and gives false when the file cannot be opened or read.
bool loadtext(const char *txtlgc, char *outtext);
