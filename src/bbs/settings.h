// The run settings: the eight items of the settings file BASE.cfg as the scanner run reads them.
#pragma once

#include "bbs/cfgformat.h"

enum { wordcap = 256 }; // any word of the file is kept up to 255 characters

struct RunSettings {
    char log[wordcap];      // the BBS log
    char bconfig[wordcap];  // the BBS's configuration directory, with its backslash
    char tmsgarea[wordcap]; // the message area number as written
    char logf[wordcap];     // items 4 to 7 as written, for the summary
    char mode[wordcap];
    char priv[wordcap];
    char alias[wordcap];
    char tscan[searchwords][wordcap];
    int twords;
    char ttscan[searchwords * (int)wordcap]; // the search words joined by single blanks
    // Items 4 to 7 as the run uses them: a flag is on only when it is exactly "Y".
    bool report;   // matches go to the screen and BASE.log
    char postmode; // the mode's first character: '@', '%' or '&' post, anything else not
    bool privmsg;  // the messages are private
    bool aliases;  // the messages carry the sysop's and the caller's aliases
};

enum { areamax = 1024 }; // the highest message area the BBS has

// Reads the settings file. Prints the failure and gives false when it cannot be opened or
// read, an item is longer than the file format allows, the area is not a number from 1 to
// areamax, or a posting mode has an empty search string.
bool readcfg(const char *name, RunSettings &rs);

// The message area number of item 3: decimal digits whose value is from 1 to areamax, leading
// zeros allowed. -1 for anything else.
int areavalue(const char *tmsgarea);

// Whether the mode posts: its first character is "@", "%" or "&".
bool posts(const RunSettings &rs);

// Whether a and b hold the same items, as text: the bytes after a word's end do not count.
bool samesettings(const RunSettings &a, const RunSettings &b);
