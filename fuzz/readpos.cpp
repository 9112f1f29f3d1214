// The position file BASE.pos as --new reads it: any bytes.
#include "fuzzfiles.h"

#include "pos/posfile.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzfile("q.pos", std::string_view((const char *)data, size));
    LogPos p, q;
    PosFile pf;
    std::string why;
    int got = readpos(fuzzpath("q.pos").c_str(), p, pf, why);
    FUZZCHECK(got != pos_none);
    FUZZCHECK((got == pos_read) == why.empty());
    if (got != pos_read) return 0;
    FUZZCHECK(p.pos >= 0 && p.log[0] != 0 && (p.st.uflag == 0 || p.st.uflag == 1));
    FUZZCHECK(p.id.nkept <= keptspan && (long)p.id.nkept <= p.pos);
    // What was read is written as a text that reads back as the same values.
    std::string text = formatpos(p);
    FUZZCHECK(parsepos(text, q, why) && formatpos(q) == text);
    return 0;
}
