/*
 * Opens a run's streams in turn, stopping at the first failure.
 */
#include "run/streams.h"

#include "dos/openfile.h"

bool openstreams(const RunConfig &cf, Streams &io)
{
    // Nulls all three, so after a failure the caller can tell which were opened.
    io = {};
    const char *fail = "Error Opening %s\n\r";
    const char *logfile = cf.names.log.c_str();
    if (cf.dry ? !probefile(logfile, "at", fail) : !(io.logout = openfile(logfile, "at", fail)))
        return false;
    if (!(io.bbsuser = openfile(cf.hs.users, "rb", fail))) return false;
    return (io.bbslog = openfile(cf.rs.log, "rt", fail)) != nullptr;
}
