// A console backend for tests: keys from a byte string, the screen read back from the model.
#pragma once

#include "console/conio.h"

#include <string>

// Thrown by the key read when the script has no keys left.
struct scriptend {
};

struct script {
    std::string keys; // DOS key codes, extended keys as 0 and the scan code
    size_t next;
    int bells;
    int shows; // key reads, each of which showed the screen first
    conback back;
};

// Opens the console on a script of keys.
void scriptopen(script &s, const std::string &keys);
// One screen row (1-25) as its 80 characters.
std::string scrrow(int row);
// The characters of a screen rectangle, rows joined by line feeds.
std::string scrtext(int left, int top, int right, int bottom);
unsigned char scrattr(int col, int row);
