#include "run/options.h"

#include "dos/dospath.h"

#include <cstring>

struct OptionDef {
    const char *name;
    const char *alias; // a short spelling, or nullptr
    bool Options::*flag;
    const char *help;
};

// Every option, in the order the help lists them.
static const OptionDef optdefs[] = {
    {"--new", nullptr, &Options::onlynew,
     "report and post only what the log gained since the last --new run (BASE.pos)"},
    {"--mark", nullptr, &Options::mark,
     "remember the log's present end in BASE.pos and post nothing"},
    {"--follow", nullptr, &Options::follow,
     "stay running: report and post each new line of the log as --new would"},
    {"--poll", nullptr, &Options::poll,
     "with --follow: look at the files once a second instead of waiting on inotify"},
    {"--dry-run", nullptr, &Options::dryrun,
     "do everything up to the posting, but write and create nothing"},
    {"--help", "-h", &Options::help, "show this help"},
    {"--version", nullptr, &Options::version, "print the version"},
};

void usage(FILE *to)
{
    std::fprintf(to,
                 "usage: quillon [BASE]\n"
                 "       quillon [OPTION]... BASE\n"
                 "\n"
                 "Without an argument Quillon shows its set-up screens. With the base name BASE\n"
                 "(a DOS or Linux path without extension) it scans the BBS log named in\n"
                 "BASE.cfg, reports matches and posts BASE.lgc into the BBS message area.\n"
                 "\n"
                 "Options (before or after BASE; -- ends them):\n");
    for (const OptionDef &d : optdefs) {
        char names[32];
        std::snprintf(names, sizeof names, "%s%s%s", d.alias ? d.alias : "", d.alias ? ", " : "",
                      d.name);
        std::fprintf(to, "  %-14s %s\n", names, d.help);
    }
    std::fprintf(to,
                 "\n"
                 "Reads:   BASE.cfg, BASE.lgc, config.ezy, constant.ezy, USERS.BBS, the BBS log\n"
                 "Appends: BASE.log, MSGH<nnn>.BBS, MSGT<nnn>.BBS, MSGFAST.BBS\n"
                 "Keeps:   BASE.pos (read and replaced by --new, --mark and --follow)\n"
                 "Drive letters in DOS paths are looked up in %s\n"
                 "(lines like \"C: /srv/bbs/drive_c\").\n",
                 drivemapfile().c_str());
}

static const OptionDef *findoption(const char *arg)
{
    for (const OptionDef &d : optdefs)
        if (!std::strcmp(arg, d.name) || (d.alias && !std::strcmp(arg, d.alias))) return &d;
    return nullptr;
}

static int bad(const char *why, const char *arg = "")
{
    std::fflush(stdout);
    std::fprintf(stderr, "quillon: %s%s\n", why, arg);
    usage(stderr);
    return args_bad;
}

int parseargs(int argc, char **argv, Options &o)
{
    o = {};
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (options && !std::strcmp(a, "--")) {
            options = false;
            continue;
        }
        // A lone "-" is a plain argument, as in other tools.
        if (options && a[0] == '-' && a[1]) {
            const OptionDef *d = findoption(a);
            if (!d) return bad("unknown option ", a);
            o.*d->flag = true;
            continue;
        }
        if (!o.base) o.base = a;
    }
    if (o.help || o.version) return args_ok;
    if (o.onlynew && o.mark) return bad("--new and --mark cannot be given together");
    if (o.follow && (o.onlynew || o.mark))
        return bad("--follow goes with neither --new nor --mark");
    if (o.poll && !o.follow) return bad("--poll goes with --follow");
    // --mark only writes BASE.pos, which a dry run leaves as it is.
    if (o.dryrun && (o.mark || o.follow))
        return bad("--dry-run goes with neither --mark nor --follow");
    if (!o.base) return bad("no base name given");
    return args_ok;
}
