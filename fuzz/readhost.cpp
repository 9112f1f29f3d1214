// config.ezy, constant.ezy and the area number: any bytes; then CountedStrings read from
// config.ezy at offsets and with buffer sizes the input chooses.
#include "fuzzfiles.h"

#include "bbs/host.h"
#include "dos/dfile.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto rsp = std::make_unique<RunSettings>();
    auto hsp = std::make_unique<HostSetup>();
    RunSettings &rs = *rsp;
    HostSetup &hs = *hsp;
    std::vector<std::string_view> part = fuzzparts(data, size, 4);
    fuzzfile("config.ezy", part[0]);
    fuzzfile("constant.ezy", part[1]);
    std::snprintf(rs.bconfig, sizeof rs.bconfig, "%s/", fuzzdir().c_str());
    std::snprintf(rs.tmsgarea, arealen + 1, "%.*s", (int)part[2].size(), part[2].data());
    if (readhost(rs, hs)) {
        for (const char *p : {hs.config, hs.econst, hs.users, hs.msghdr, hs.msgtxt, hs.msgfst})
            FUZZCHECK(strnlen(p, hostpath) < hostpath);
        FUZZCHECK(strnlen(hs.sysname, namecap) < namecap);
        FUZZCHECK(strnlen(hs.sysalias, namecap) < namecap);
        FUZZCHECK(strnlen(hs.msdr, sizeof hs.msdr) < sizeof hs.msdr);
        FUZZCHECK(strnlen(hs.msgarea, sizeof hs.msgarea) < sizeof hs.msgarea);
    }

    // Each two bytes of the last part, up to 64 pairs: an offset into config.ezy and a buffer size.
    dfile *f = dopen(fuzzpath("config.ezy").c_str(), "rb");
    FUZZCHECK(f);
    char buf[300];
    for (size_t i = 0; i + 1 < part[3].size() && i < 128; i += 2) {
        long off = (unsigned char)part[3][i] * 8;
        size_t cap = 1 + (unsigned char)part[3][i + 1];
        std::memset(buf, 'x', sizeof buf);
        readcstr(f, off, buf, cap);
        FUZZCHECK(strnlen(buf, cap) < cap && buf[cap] == 'x');
    }
    dclose(f);
    return 0;
}
