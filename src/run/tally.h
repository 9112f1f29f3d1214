// The tally of a scanner run's matches, told on standard error at the end of the scan.
#pragma once

#include "bbs/match.h"

#include <cstdint>
#include <string>

struct Tally {
    long found;       // matches whose caller is in USERS.BBS
    long reported;    // of them, shown on the screen and written to BASE.log (dry: shown)
    long unwritten;   // of them, shown on the screen but not written to BASE.log (a failure)
    long posted;      // messages appended (in a dry run: that would be)
    long dropped;     // matches whose caller is not in USERS.BBS
    std::string lost; // the first of those: "NAME at TIME", comma-separated
    int othercase;    // of them, the ones told of a record that names them in other letters
};

enum {
    lostnamed = 5,     // the dropped matches named in the tally
    othercasenamed = 3 // of them, the most told of a record in other letters
};

// Whether the tally would tell of the next dropped match's record in other letters.
bool namesothercase(const Tally &t);

// Counts a match whose caller was not found. other, when not null, is the name of the record
// (number record) that names the caller with ASCII letter case ignored.
void dropmatch(Tally &t, const Match &m, const char *other = nullptr, uint64_t record = 0);

// "quillon: 3 matches: 3 reported, 6 messages posted into area 42; 1 match dropped, its
// caller not in USERS.BBS (Kurt Vogel at 19:21:10)"; a report that failed is told after the
// reported ones: "0 reported (1 report could not be written to BASE.log)", logname naming
// BASE.log.
void telltally(const Tally &t, int area, bool dry, const char *logname);
