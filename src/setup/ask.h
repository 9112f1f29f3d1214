// The dialogue pieces both editors share: the file name, the create question, saving.
#pragma once

#include <cstddef>

// A key code upper-cased; only a to z change.
int upkey(int c);
// Reads one key at a prompt that takes single keys, upper-cased. An extended key is one key,
// read whole and given as 0, which no prompt takes.
int askkey();
// Asks for a file name of at most 12 characters until it is confirmed with Y.
void askname(const char *prompt, char *name, size_t cap);
// Asks whether a file that cannot be opened is to be created; false only for N.
bool askcreate(const char *name);
// Writes the bytes as the whole file, at the cursor saying why when it cannot, and asking
// for another name until one works. False when the sysop gave up with an empty name.
bool savefile(char *name, size_t cap, const char *bytes, size_t n);
