// The exit statuses of a run, and the one mark that tells a failure no restart can mend
// from one that may pass: a --new or --follow run then ends with 3, so that a service
// manager stops trying again (a plain run and --mark keep 1).
#pragma once

enum {
    status_ok = 0,      // the run went through
    status_failed = 1,  // a failure that may pass: a file missing or unreadable now, a full disk
    status_usage = 2,   // a usage error: nothing was run
    status_lasting = 3, // a --new or --follow run's failure that no restart can mend
};

// What the failure just printed asks for, said where it is printed: lasting (settings
// refused, a damaged BASE.pos, an area damaged in whole records or full, the same partial
// header as at the run before) or not. A failure the run survives (a follow's changed
// settings that it refuses) sets it back to not lasting.
void faillasting(bool lasting);

// status_lasting when the last failure said so, else status_failed.
int failstatus();
