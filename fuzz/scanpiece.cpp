// The section rules line by line: a search string, then a log cut into pieces the way
// the scan reads it (at a line feed or after 79 characters), carriage returns dropped.
#include "fuzzfiles.h"

#include "scan/scan.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string_view> part = fuzzparts(data, size, 2);
    std::string ttscan(part[0].substr(0, 80));
    ttscan = ttscan.substr(0, std::strlen(ttscan.c_str()));
    ScanState st = {};
    Match m;
    std::string_view log = part[1];
    char inscan[inscancap];
    size_t n = 0;
    for (size_t i = 0; i <= log.size(); i++) {
        bool end = i == log.size();
        if (!end && log[i] != '\r') inscan[n++] = log[i];
        if (!end && n < piecelen && log[i] != '\n') continue;
        if (n == 0) break;
        inscan[n] = 0;
        if (scanpiece(st, inscan, n, ttscan.c_str(), ttscan.size(), m)) {
            FUZZCHECK(st.uflag == 1);
            if (!std::memchr(inscan, 0, n))
                FUZZCHECK(memmem(m.sscan, std::strlen(m.sscan), ttscan.data(), ttscan.size()));
            FUZZCHECK(strnlen(m.uname, unamecap) < unamecap);
            FUZZCHECK(std::strcmp(m.date, st.date) == 0);
        }
        n = 0;
    }
    return 0;
}
