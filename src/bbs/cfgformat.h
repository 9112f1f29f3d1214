// The settings file BASE.cfg as a format: its eight items in the file's order, and the
// longest each may be. The settings reader and the settings editor both follow it.
#pragma once

// The items, one a line: 1 to 7 one word each, then the search string.
enum {
    item_log,     // 1: the BBS log
    item_config,  // 2: the BBS configuration directory, with its backslash
    item_area,    // 3: the message area number
    item_report,  // 4: report matches, Y or N
    item_mode,    // 5: the mode, ! @ % or &
    item_private, // 6: post private messages, Y or N
    item_aliases, // 7: use aliases, Y or N
    item_search,  // 8: the search string
    itemcount,
};

enum {
    pathlen = 80,    // items 1 and 2, the longest paths the settings file holds
    arealen = 4,     // item 3
    flaglen = 2,     // items 4 to 7 as the editor loads them; one character is typed
    searchlen = 80,  // the search line as the editor keeps it
    searchwords = 10 // the search string's words that a run takes
};
