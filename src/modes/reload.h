// The settings and the message text of a follow read again when BASE.cfg or BASE.lgc
// changes, before the log's next lines are scanned.
#pragma once

#include "modes/filesig.h"
#include "modes/takenew.h"
#include "run/config.h"
#include "run/handler.h"

// BASE.cfg and BASE.lgc as last read, and a change seen that is waited out: a file is read
// only once it has stayed the same for a moment, so that one being saved is not read half
// written.
struct SettingsWatch {
    const char *cfgname, *txtlgc;
    FileSig cfg, lgc;         // as last read
    FileSig cfgseen, lgcseen; // as last seen, when that differs
    long cfgsince, lgcsince;  // when that was first seen (nowms)
};

enum { settlems = 200 }; // how long a changed file must stay the same before it is read

// Starts with the files as the frame has just read them.
void startsettings(SettingsWatch &sw, const char *cfgname, const char *txtlgc);

enum {
    settings_ready, // in force as they are now: the log can be scanned
    settings_wait,  // a change is being waited out: look again after waitms
    settings_end,   // BASE.cfg names another log now: the follow ends (printed)
};

// Reads the changed files again into cf. BASE.cfg gets the warnings and checks of a run's
// start; one that a run would refuse (or whose USERS.BBS cannot be opened, or whose area
// could not be posted into, as a follow's start finds out) and a BASE.lgc
// that cannot be read leave what is in force, with a warning on standard error; what was
// read anew is put in force and the summary printed again. A USERS.BBS named anew is opened
// in h's place, and the position keeps the log's new spelling.
int rereadsettings(RunConfig &cf, NewRun &nr, Handler &h, SettingsWatch &sw, int &waitms);
