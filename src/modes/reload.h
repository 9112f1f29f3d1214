// The settings and the message text of a follow read again when BASE.cfg, BASE.lgc or the
// drive map changes, before the log's next lines are scanned.
#pragma once

#include "modes/filesig.h"
#include "modes/takenew.h"
#include "run/config.h"
#include "run/handler.h"

#include <string>

// BASE.cfg, BASE.lgc and the drive map as last read, and a change seen that is waited out: a
// file is read only once it has stayed the same for a moment, so that one being saved is not
// read half written.
struct SettingsWatch {
    const char *cfgname, *txtlgc;
    std::string mapfile;                  // the drive map's file (a Linux path)
    FileSig cfg, lgc, map;                // as last read
    FileSig cfgseen, lgcseen, mapseen;    // as last seen, when that differs
    int64_t cfgsince, lgcsince, mapsince; // when that was first seen (nowms)
};

enum { settlems = 200 }; // how long a changed file must stay the same before it is read

// Starts with the files as the frame has just read them.
void startsettings(SettingsWatch &sw, const char *cfgname, const char *txtlgc);

enum {
    settings_ready, // in force as they are now: the log can be scanned
    settings_wait,  // a change is being waited out: look again after waitms
};

// Reads the changed files again into cf. BASE.cfg gets the warnings and checks of a run's
// start; one that a run would refuse (or that names a file on a drive not mapped, whose
// USERS.BBS cannot be opened, or whose area could not be posted into, as a follow's start
// finds out) and a BASE.lgc that cannot be read leave what is in force, with a warning on
// standard error; what was read anew is put in force, said in one line on standard error
// for each file read again, and the summary printed again (neither with --quiet). A
// USERS.BBS named anew is opened in h's place, and the position keeps the log's new spelling;
// a log at another path is left to the follow's next look (leavelog). A changed drive map is
// put in force with BASE.cfg and the host set-up read again through it; one that cannot be
// read, or under which they cannot be used, leaves the map before in force, with a warning.
int rereadsettings(RunConfig &cf, NewRun &nr, Handler &h, SettingsWatch &sw, int &waitms);
