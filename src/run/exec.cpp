/*
 * Turns a handled match into environment variables, then either prints them with the command or
 * runs it under a time limit. The list from matchvars serves both showcommand and runcommand, so a
 * dry run shows what a real run would pass. A run waits in up to three stages: to the time limit,
 * through a grace period after a request to end, then until a forced end is done.
 */
#include "run/exec.h"

#include "base/say.h"
#include "os/os.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

enum { killgrace = 2000 }; // milliseconds between the request to end and the end made

std::vector<std::string> matchvars(const RunConfig &cf, const Caller &c, const Match &m,
                                   const Posted &p)
{
    std::string line(m.sscan, m.sscanlen), messages;
    // Cuts the line at its first zero byte, which an environment value cannot hold.
    line.resize(std::strlen(line.c_str()));
    // Numbers 12 and 13 give "12 13"; with nothing posted the value stays empty.
    for (int i = 0; i < p.n; i++) messages += (i ? " " : "") + std::to_string(p.num[i]);
    return {
        "QUILLON_BASE=" + cf.names.base,
        std::string("QUILLON_LOG=") + cf.rs.log,
        std::string("QUILLON_SEARCH=") + cf.rs.ttscan,
        std::string("QUILLON_CALLER=") + m.uname,
        std::string("QUILLON_NAME=") + c.name,
        std::string("QUILLON_ALIAS=") + c.alias,
        std::string("QUILLON_DATE=") + m.date,
        std::string("QUILLON_TIME=") + m.time,
        "QUILLON_LINE=" + line,
        "QUILLON_AREA=" + std::to_string(cf.hs.cvrt),
        "QUILLON_MESSAGES=" + messages,
    };
}

// Printable ASCII as it is, every other byte as \xHH.
static std::string shown(const std::string &s)
{
    std::string out;
    char hex[8];
    // Unsigned, so that byte 0xE9 gives \xE9; a negative char would widen to eight hex digits.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += (char)c;
            continue;
        }
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

void showcommand(const char *command, const std::vector<std::string> &vars)
{
    say("would run: %s\n", shown(command).c_str());
    for (const std::string &v : vars) say("%s\n", shown(v).c_str());
}

static std::string endedhow(const CommandEnd &how)
{
    if (how.exited) return "ended with status " + std::to_string(how.status);
    if (how.signal)
        return "was ended by signal " + std::to_string(how.signal) + " (" + how.signame + ")";
    return "ended in an unknown way";
}

bool runcommand(const char *command, int timeout, const std::vector<std::string> &vars,
                std::string &why)
{
    // What Quillon printed goes out before what the command prints.
    std::fflush(stdout);
    Command c;
    int err = os.startcommand(command, vars, c);
    if (err) {
        why = std::string("could not be started: ") + std::strerror(err);
        return false;
    }
    CommandEnd how = {};
    // The deadline is absolute, and 1000ll keeps a large timeout from overflowing an int.
    int got = os.waitcommand(c, os.nowms() + timeout * 1000ll, how);
    std::string sent;
    if (got == command_running) {
        sent = os.endcommand(c, false);
        got = os.waitcommand(c, os.nowms() + killgrace, how);
    }
    if (got == command_running) {
        sent = std::string(os.endcommand(c, true)) + " after " + sent;
        got = os.waitcommand(c, INT64_MAX, how);
    }
    // Saved before the strings below are built, which may change errno.
    err = errno;
    // Once a request to end was sent, the run counts as failed even if the command then exits with
    // status 0.
    if (!sent.empty()) {
        why = "did not end within " + std::to_string(timeout) + " s; its process group was sent " +
              sent;
        return false;
    }
    if (got == command_lost) {
        why = std::string("could not be waited for: ") + std::strerror(err);
        return false;
    }
    if (how.exited && how.status == 0) return true;
    why = endedhow(how);
    return false;
}
