// Where the set-up editors draw: their boxes in screen corners, and the colours they use.
#pragma once

#include "console/conio.h"
#include "console/screen.h"

enum {
    boxattr = 30, // yellow on blue: every box of the editors
    normattr = 7, // light grey on black: what an editor leaves behind
};

struct box {
    int left, top, right, bottom;
};

inline constexpr box textbox = {10, 2, 70, 12};    // the text window and the item box
inline constexpr box promptbox = {10, 14, 70, 17}; // the settings editor's questions
inline constexpr box finishbox = {27, 14, 52, 16}; // "Finished Editing (y/N)"

inline void openbox(const box &b)
{
    window(b.left, b.top, b.right, b.bottom);
}

// Back to the whole screen and the normal attribute, as both editors end.
inline void leavebox()
{
    window(1, 1, scrcols, scrrows);
    textattr(normattr);
}
