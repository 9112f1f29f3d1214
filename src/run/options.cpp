/*
 * Reads the command line and prints the help, both from the one table optdefs, so an option added
 * there is parsed and listed at once. parseargs looks each argument up with findoption, then sets
 * the entry's flag or hands the next argument to its take function. Only when all arguments are
 * read does it check which options go together, so their order on the line does not matter. Any
 * refusal goes through bad, which prints the cause and the usage and gives the status to return.
 */
#include "run/options.h"

#include "dos/dospath.h"

#include <cstring>

// An entry has either a flag or both valname and take. parseargs calls take without a test
// whenever flag is null, so an entry with neither would crash it.
struct OptionDef {
    const char *name;
    const char *alias;   // a short spelling, or nullptr
    bool Options::*flag; // the flag it sets, or nullptr for an option with a value
    // An option with a value (the next argument): its name in the help, and what takes it,
    // giving why the value is refused or nullptr.
    const char *valname;
    const char *(*take)(Options &o, const char *value);
    const char *help;
};

// Keeps the pointer, not a copy: the argument's text must live as long as the Options. The reasons
// given here are worded to follow the option's name, as in "quillon: --exec is given twice".
static const char *takeexec(Options &o, const char *value)
{
    if (o.exec) return "is given twice";
    if (!*value) return "needs a command, not an empty one";
    o.exec = value;
    return nullptr;
}

// A whole number of seconds from 1 to the longest, in decimal digits only.
static const char *taketimeout(Options &o, const char *value)
{
    // The 3600 in this text is written out by hand and must change along with exec_timeoutmax.
    const char *why = "takes a whole number of seconds from 1 to 3600";
    // Zero stands for "not given", which works because a value below 1 is never stored.
    if (o.exectimeout) return "is given twice";
    int n = 0;
    for (const char *c = value; *c; c++) {
        if (*c < '0' || *c > '9') return why;
        n = n * 10 + (*c - '0');
        // Tested after every digit, so n cannot overflow however long the argument is: it is at
        // most 3600 * 10 + 9 = 36009 here.
        if (n > exec_timeoutmax) return why;
    }
    // Catches "0" and "000", and also the empty argument, for which the loop never ran.
    if (n < 1) return why;
    o.exectimeout = n;
    return nullptr;
}

// Only notes the name; whether the file exists is not looked at here.
static const char *takedrives(Options &o, const char *value)
{
    if (o.drivesfrom) return "is given twice";
    if (!*value) return "needs a DOSBox configuration file, not an empty name";
    o.drivesfrom = value;
    return nullptr;
}

// Takes the directory unchecked except for being empty or a repeat.
static const char *takerotated(Options &o, const char *value)
{
    if (o.rotated) return "is given twice";
    if (!*value) return "needs a directory, not an empty name";
    o.rotated = value;
    return nullptr;
}

// Every option, in the order the help lists them.
static const OptionDef optdefs[] = {
    {"--new", nullptr, &Options::onlynew, nullptr, nullptr,
     "report and post only what the log gained since the last --new run (BASE.pos)"},
    {"--mark", nullptr, &Options::mark, nullptr, nullptr,
     "remember the log's present end in BASE.pos and post nothing"},
    {"--follow", nullptr, &Options::follow, nullptr, nullptr,
     "stay running: report and post each new line of the log as --new would"},
    {"--poll", nullptr, &Options::poll, nullptr, nullptr,
     "with --follow: look at the files once a second instead of waiting on inotify"},
    {"--from-start", nullptr, &Options::fromstart, nullptr, nullptr,
     "with --new or --follow: take a log that BASE.pos holds no position in\n"
     "from its start, not from its end"},
    {"--quiet", nullptr, &Options::quiet, nullptr, nullptr,
     "with --new or --follow: print only the reports, the failures and the\n"
     "warnings that need the sysop (no summary, no tally)"},
    {"--rotated", nullptr, nullptr, "DIR", takerotated,
     "look for the rotated logs also in the Linux directory DIR (logrotate's olddir)"},
    {"--dry-run", nullptr, &Options::dryrun, nullptr, nullptr,
     "do everything up to the posting, but write and create nothing"},
    {"--missed", nullptr, &Options::missed, nullptr, nullptr,
     "with --dry-run: then list the log's lines that came near a match, and why not"},
    {"--exec", nullptr, nullptr, "COMMAND", takeexec,
     "after each match handled, run COMMAND with /bin/sh -c, the match in its\n"
     "environment only (QUILLON_CALLER, QUILLON_LINE, ...: see quillon(1))"},
    {"--exec-timeout", nullptr, nullptr, "SECONDS", taketimeout,
     "with --exec: stop a command still running after SECONDS (1 to 3600, default 10)"},
    {"--drives-from", nullptr, nullptr, "CONF", takedrives,
     "print the drive map that the mount lines of the DOSBox configuration CONF\n"
     "give, to check and save as the drive map (no BASE; nothing is written)"},
    {"--help", "-h", &Options::help, nullptr, nullptr, "show this help"},
    {"--version", nullptr, &Options::version, nullptr, nullptr, "print the version"},
};

// "--exec COMMAND" is exactly 14 wide and still shares its line with the help; "--drives-from
// CONF", at 18, gets a line of its own.
enum { namecol = 14 }; // the width of the options' names in the help

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: quillon [BASE]\n"
                 "       quillon [OPTION]... BASE\n"
                 "       quillon --drives-from CONF\n"
                 "\n"
                 "Without an argument Quillon shows its set-up screens. With the base name BASE\n"
                 "(a DOS or Linux path without extension) it scans the BBS log named in\n"
                 "BASE.cfg, reports matches and posts BASE.lgc into the BBS message area.\n"
                 "\n"
                 "Options (before or after BASE; -- ends them):\n");
    for (const OptionDef &d : optdefs) {
        char names[48];
        // Gives "-h, --help" for an option with an alias and "--rotated DIR" for one with a value.
        // The buffer must hold the longest such text, or the name is cut in the help.
        std::snprintf(names, sizeof names, "%s%s%s%s%s", d.alias ? d.alias : "",
                      d.alias ? ", " : "", d.name, d.valname ? " " : "",
                      d.valname ? d.valname : "");
        // Names wider than their column stand on a line of their own.
        if (std::strlen(names) > namecol)
            std::fprintf(to, "  %s\n  %-*s ", names, (int)namecol, "");
        else
            std::fprintf(to, "  %-*s ", (int)namecol, names);
        // A help of two lines goes on under its first.
        for (const char *c = d.help; *c; c++)
            if (*c == '\n')
                std::fprintf(to, "\n  %-*s ", (int)namecol, "");
            else
                std::fputc(*c, to);
        std::fputc('\n', to);
    }
    std::fprintf(to,
                 "\n"
                 "Reads:   BASE.cfg, BASE.lgc, config.ezy, constant.ezy, USERS.BBS, the BBS log\n"
                 "Appends: BASE.log, MSGH<nnn>.BBS, MSGT<nnn>.BBS, MSGFAST.BBS\n"
                 "Keeps:   BASE.pos (read and written by --new, --mark and --follow),\n"
                 "         BASE.hdr (read and written by every run that posts)\n"
                 "Drive letters in DOS paths are looked up in %s\n"
                 "(lines like \"C: /srv/bbs/drive_c\").\n",
                 drivemapfile().c_str());
}

// Takes whole names only: neither a shortened option nor the form "--exec=COMMAND" is found, and
// nullptr is the answer.
static const OptionDef *findoption(const char *arg)
{
    for (const OptionDef &d : optdefs)
        if (!std::strcmp(arg, d.name) || (d.alias && !std::strcmp(arg, d.alias))) return &d;
    return nullptr;
}

// Returns args_bad so that a check can refuse and leave parseargs in one statement. The three
// parts are printed without anything between them, so callers put the spaces in.
static int bad(const char *why, const char *arg = "", const char *more = "")
{
    // Puts earlier screen output ahead of the error when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "quillon: %s%s%s\n", why, arg, more);
    usage(stderr);
    return args_bad;
}

int parseargs(int argc, char **argv, Options &o)
{
    // Clears every field first, since the take functions read a value already set as a repeated
    // option.
    o = {};
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Only the first "--" ends the options; a second one is a plain argument and can become
        // the base name.
        if (options && !std::strcmp(a, "--")) {
            options = false;
            continue;
        }
        // A lone "-" is a plain argument, as in other tools.
        if (options && a[0] == '-' && a[1]) {
            const OptionDef *d = findoption(a);
            if (!d) return bad("unknown option ", a);
            if (d->flag) {
                // Giving a flag twice does no harm, unlike an option with a value.
                o.*d->flag = true;
                continue;
            }
            // The value is the next argument, whatever it starts with.
            if (++i == argc) return bad(a, " is missing its ", d->valname);
            // take's reason completes the sentence: "quillon: --exec-timeout takes a whole number
            // of seconds from 1 to 3600".
            if (const char *why = d->take(o, argv[i])) return bad(a, " ", why);
            continue;
        }
        if (!o.base) o.base = a;
    }
    // Help and version need no base name and win over the clashes below, but not over an unknown
    // option or a bad value, which the loop has already refused.
    if (o.help || o.version) return args_ok;
    if (o.onlynew && o.mark) return bad("--new and --mark cannot be given together");
    if (o.follow && (o.onlynew || o.mark))
        return bad("--follow goes with neither --new nor --mark");
    if (o.poll && !o.follow) return bad("--poll goes with --follow");
    if (o.fromstart && !o.onlynew && !o.follow)
        return bad("--from-start goes with --new or --follow");
    if (o.quiet && !o.onlynew && !o.follow) return bad("--quiet goes with --new or --follow");
    // --mark only writes BASE.pos, which a dry run leaves as it is.
    if (o.dryrun && (o.mark || o.follow))
        return bad("--dry-run goes with neither --mark nor --follow");
    // The near misses are the whole log's: --new takes only a part of it.
    if (o.missed && (!o.dryrun || o.onlynew))
        return bad("--missed goes with --dry-run, and not with --new");
    // --mark handles no match, so a command for each would never run.
    if (o.exec && o.mark) return bad("--exec does not go with --mark");
    if (o.exectimeout && !o.exec) return bad("--exec-timeout goes with --exec");
    // The default goes in only beside a command; without --exec the time stays 0.
    if (o.exec && !o.exectimeout) o.exectimeout = exec_timeout;
    if (o.rotated && !o.onlynew && !o.follow) return bad("--rotated goes with --new or --follow");
    // The list leaves out --from-start, --quiet, --missed, --rotated and --exec-timeout because
    // the checks above let each through only with an option that is named here. A new option that
    // can stand alone has to be added.
    if (o.drivesfrom && (o.base || o.onlynew || o.mark || o.follow || o.poll || o.dryrun || o.exec))
        return bad("--drives-from goes with neither a base name nor another option");
    // Must come before the test for a base name, which --drives-from does without.
    if (o.drivesfrom) return args_ok;
    if (!o.base) return bad("no base name given");
    return args_ok;
}
