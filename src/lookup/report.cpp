#include "lookup/report.h"

#include "base/say.h"
#include "dos/dfile.h"
#include "os/os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Takes a report that the disk cut short out of BASE.log again: the file goes back to its
// length before the report, unless it has grown by more (another run writes there too).
static void cutback(dfile *logout, int64_t before, long report)
{
    FileInfo fi;
    int fd = dfileno(logout);
    if (os.fdinfo(fd, fi) == 0 && fi.kind == file_regular && fi.size >= before &&
        fi.size - before <= report)
        (void)!os.truncate(fd, before);
}

void showmatch(const char *tname, const char *ttscan, const Match &m)
{
    say("%s matched \"%s\" on %s at %s\n\r", tname, ttscan, m.date, m.time);
}

bool reportmatch(const char *tname, const char *ttscan, const Match &m, dfile *logout,
                 const char *logfile)
{
    showmatch(tname, ttscan, m);
    FileInfo fi;
    int64_t before = os.fdinfo(dfileno(logout), fi) == 0 ? fi.size : -1;
    const char *line = "%s matched \"%s\" on %s at %s\n";
    dfprintf(logout, line, tname, ttscan, m.date, m.time);
    dwrite(m.sscan, m.sscanlen, logout); // every byte: the words that matched may follow a zero
    dwrite("\n", 1, logout);
    // The report's bytes in the file: both lines and their carriage returns.
    long report =
        std::snprintf(nullptr, 0, line, tname, ttscan, m.date, m.time) + (long)m.sscanlen + 3;
    if (dflush(logout) == 0) return true;
    int err = errno;
    if (before >= 0) cutback(logout, before, report);
    say("Error Writing %s\n\r", logfile);
    warn("quillon: %s: %s\n", logfile, std::strerror(err));
    return false;
}
