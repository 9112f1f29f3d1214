// The exit statuses of a run, and the one mark that tells a failure no restart can mend
// from one that may pass, so that a service manager restarts only what may then go through.
#pragma once

enum {
    status_ok = 0,      // the run went through
    status_failed = 1,  // a failure that may pass: a file missing or unreadable now, a full disk
    status_usage = 2,   // a usage error: nothing was run
    status_lasting = 3, // a --new or --follow run's failure that no restart can mend
};

// Marks the failure being reported as one that no restart can mend (settings refused, a
// damaged BASE.pos, an area damaged in whole records or full): called where it is said.
void lasting();
// Forgets the mark when the run goes on after the failure it was given for (a follow that
// keeps the settings in force after a changed BASE.cfg it refused).
void lastingover();
// The exit status of a run that ended with a failure: status_lasting when the failure was
// marked and resumes (a --new or --follow run, which BASE.pos lets a restart go on from),
// status_failed otherwise.
int failstatus(bool resumes);
