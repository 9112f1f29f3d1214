// The lookup in USERS.BBS, indexed and walked: a composed caller name and a user file, both
// any bytes.
#include "fuzzfiles.h"

#include "bbs/match.h"
#include "dos/dfile.h"
#include "lookup/userindex.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string_view> part = fuzzparts(data, size, 2);
    char uname[unamecap];
    std::snprintf(uname, sizeof uname, "%.*s", (int)part[0].size(), part[0].data());
    fuzzfile("USERS.BBS", part[1]);
    dfile *f = dopen(fuzzpath("USERS.BBS").c_str(), "rb");
    FUZZCHECK(f);
    char tname[usercap], ualias[usercap];
    UserIndex ix = {};
    int got = findcaller(uname, f, "USERS.BBS", ix, tname, ualias);
    FUZZCHECK(got != caller_failed);
    bool found = got == caller_found;
    if (found) {
        FUZZCHECK(std::strstr(uname, tname));
        FUZZCHECK(strnlen(ualias, usercap) < usercap);
    }
    // The walk that a file too large for the index gets finds the same record.
    char wname[usercap], walias[usercap];
    FUZZCHECK(walkusers(uname, f, wname, walias) == got);
    if (found) FUZZCHECK(!std::strcmp(wname, tname) && !std::strcmp(walias, ualias));
    // With letter case ignored a record is found whenever one is with it.
    uint64_t record;
    int cased = walkcase(uname, f, wname, record);
    FUZZCHECK(cased != caller_failed && (!found || cased == caller_found));
    dclose(f);
    return 0;
}
