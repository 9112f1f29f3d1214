/*
 * Prints the settings and host data as they were read, so a mistyped flag or mode shows up as
 * written. Both structures must be filled before the call.
 */
#include "run/summary.h"

#include "base/say.h"

void summary(const RunSettings &rs, const HostSetup &hs)
{
    say("BBS log file: %s\nBBS config file: %s\nBBS constant file: %s\nBBS user file %s\n", rs.log,
        hs.config, hs.econst, hs.users);
    say("BBS message header file: %s\nBBS message text file: %s\nBBS message fast file: %s\n",
        hs.msghdr, hs.msgtxt, hs.msgfst);
    say("Message Area %s\nLog File: %s\nMode: %s\nPrivate: %s\nAlias: %s\n", rs.tmsgarea, rs.logf,
        rs.mode, rs.priv, rs.alias);
    say("Search String: %s\nSysop Name: %s\nSysop Alias: %s\n", rs.ttscan, hs.sysname, hs.sysalias);
    // The address takes the form zone:net/node.point.
    say("BBS main node number: %u:%u/%u.%u\n", hs.dzone, hs.dnet, hs.dnode, hs.dpoint);
}
