// One --new or --mark run of a base at a time: an exclusive lock on BASE.cfg, which
// Quillon never replaces (BASE.pos cannot carry it, since it is renamed over).
#pragma once

enum {
    lock_held,  // this run holds the lock until it ends
    lock_taken, // another run holds it
    lock_none,  // no lock: BASE.cfg cannot be opened (its reader says so) or cannot be locked
};

// Tries the lock on the settings file cfgname (a DOS path) without waiting. Where the file
// system has no locks it says so on standard error and gives lock_none. A run holds one
// lock: once a new one is held, the one held before (on a file since replaced) is let go.
int lockbase(const char *cfgname);
