// The command line: quillon [OPTION]... BASE, options before or after the base name.
#pragma once

#include "base/status.h"

#include <cstdio>

struct Options {
    bool help;              // --help, -h: the usage and the options
    bool version;           // --version
    bool onlynew;           // --new: only what the log gained since the remembered position
    bool mark;              // --mark: remember the log's end, post nothing
    bool follow;            // --follow: stay running and take the log's lines as they come
    bool fromstart;         // --from-start: a log without a position is taken from its start
    bool quiet;             // --quiet: only the reports, the failures and what needs the sysop
    bool poll;              // --poll: with --follow, look at the files once a second, no inotify
    bool dryrun;            // --dry-run: everything up to the posting, nothing written
    bool missed;            // --missed: with --dry-run, the lines that came near a match, and why
    const char *exec;       // --exec COMMAND: run through /bin/sh -c for each match, or nullptr
    int exectimeout;        // --exec-timeout SECONDS: the command's time before it is stopped
    const char *rotated;    // --rotated DIR: a directory the rotated logs are moved to, or nullptr
    const char *drivesfrom; // --drives-from CONF: print the drive map of a DOSBox set-up
    const char *base;       // the first plain argument; later ones are ignored
};

enum { exec_timeout = 10, exec_timeoutmax = 3600 }; // the default and the longest, seconds

enum { args_ok = 0, args_bad = status_usage }; // args_bad is also the exit status

// Reads the arguments after the program name. "--" ends the options. On a usage error
// (an unknown option, two of --new, --mark and --follow, --poll without --follow, --dry-run
// with --mark or --follow, --missed without a plain --dry-run, --from-start or --quiet
// without --new or --follow, --exec with --mark, --exec-timeout without --exec,
// --rotated without --new or --follow, --drives-from with a base name or another option, an
// option's value missing or not one it takes, options without a base name) prints the cause
// and the usage on standard error and gives args_bad. With --exec, exectimeout is its default
// when no --exec-timeout was given.
int parseargs(int argc, char **argv, Options &o);

// Prints the usage and every option with its meaning.
void usage(FILE *to);
