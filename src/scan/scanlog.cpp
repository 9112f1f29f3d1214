#include "scan/scanlog.h"

#include "dos/dfile.h"
#include "scan/lookup.h"

#include <cstring>

bool scanlog(const RunSettings &rs, const HostSetup &hs, const char *outtext, const Streams &io)
{
    ScanState st = {};
    Match m;
    char inscan[piecelen + 1];
    size_t ttlen = std::strlen(rs.ttscan);
    dseek(io.bbslog, 0, dseek_end);
    long blength = dtell(io.bbslog);
    dseek(io.bbslog, 0, dseek_set);
    long tlength = dtell(io.bbslog);
    while (tlength < blength) {
        size_t len = dgets(inscan, sizeof inscan, io.bbslog);
        if (len == 0) break; // the readable text ended before the file (a byte 26)
        if (scanpiece(st, inscan, len, rs.ttscan, ttlen, m) && !handlematch(m, rs, hs, outtext, io))
            return false;
        tlength = dtell(io.bbslog);
    }
    return true;
}
