#include "modes/whole.h"

#include "dos/readfail.h"
#include "modes/missed.h"
#include "scan/scanlog.h"

#include <memory>

bool scanmatches(const RunConfig &cf, dfile *bbslog, Handler &h)
{
    // On the heap: the scan's buffers make it too large for the stack.
    auto ls = std::make_unique<LogScan>();
    startscan(*ls, bbslog, cf.rs.ttscan, 0, {});
    Match m;
    bool ok = true;
    // Only a follow catches the stop signals: a match here is either handled or failed.
    while (ok && nextmatch(*ls, m)) ok = !readfailed(bbslog) && handlematch(h, m) == match_done;
    if (!ok || readfailed(bbslog)) return false;
    if (!cf.missed) return true;
    ScanState st;
    return listmissed(cf, bbslog, h, scanat(*ls, st));
}
