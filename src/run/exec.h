// --exec: the sysop's command run for each match handled, through the system's shell
// (os.h). The command is the sysop's text alone; the match reaches it only in its
// environment.
#pragma once

#include "bbs/match.h"
#include "msgbase/post.h"
#include "run/config.h"

#include <string>
#include <vector>

// The match's variables, each "NAME=value", in the order quillon(1) lists them: the base
// name, the log and the search string; the caller's name from the log, the name and alias
// of the user record found; the section date, the time and the line; the area and the
// numbers of the messages posted for the match. A value ends at its first zero byte, as the
// environment holds it.
std::vector<std::string> matchvars(const RunConfig &cf, const Caller &c, const Match &m,
                                   const Posted &p);

// The dry run's show: "would run: COMMAND", then one line for each variable, every byte
// outside printable ASCII as \xHH.
void showcommand(const char *command, const std::vector<std::string> &vars);

// Runs the command with the variables in place of any of the same names in Quillon's
// environment, standard input from /dev/null, standard output and error to Quillon's
// standard error, in a process group of its own, and waits for it. After timeout seconds
// the group is asked to end, and made to end 2 s later. False when it could not be started, did
// not end with status 0, or was stopped: why then says which, to follow "the command ...".
bool runcommand(const char *command, int timeout, const std::vector<std::string> &vars,
                std::string &why);
