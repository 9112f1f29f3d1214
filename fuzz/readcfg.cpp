// The settings file as the scanner run reads it: any bytes.
#include "fuzzfiles.h"

#include "bbs/settings.h"

#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto settings = std::make_unique<RunSettings>();
    RunSettings &rs = *settings;
    fuzzfile("q.cfg", std::string_view((const char *)data, size));
    bool ok = readcfg(fuzzpath("q.cfg").c_str(), rs);
    FUZZCHECK(rs.twords >= 0 && rs.twords <= searchwords);
    FUZZCHECK(strnlen(rs.ttscan, sizeof rs.ttscan) < sizeof rs.ttscan);
    // The words joined by single blanks (a word that holds a zero byte ends there).
    std::string joined;
    for (int i = 0; i < rs.twords; i++) joined += (i ? " " : "") + std::string(rs.tscan[i]);
    FUZZCHECK(joined == rs.ttscan);
    if (ok) FUZZCHECK(std::strlen(rs.log) <= pathlen && std::strlen(rs.tmsgarea) <= arealen);
    return 0;
}
