#include "msgbase/drypost.h"

#include "dos/dospath.h"
#include "dos/openfile.h"
#include "msgbase/post.h"
#include "msgbase/records.h"
#include "run/screen.h"

#include <string>
#include <sys/stat.h>

// What the real run refuses before it appends, checked once for the run: an area file it
// could not open as the mode opens them (nothing is created here); every other check the
// posting makes of the area before appending belongs here as well. The number of the
// area's next message follows from the header file's length.
static bool dryarea(const HostSetup &hs, bool create, DryArea &da)
{
    for (const char *path : {hs.msghdr, hs.msgtxt, hs.msgfst})
        if (!probefile(path, create ? "ab" : "r+b")) {
            say("Error Opening %s\n", path);
            return false;
        }
    std::string real;
    struct stat st;
    uint64_t len = dospath(hs.msghdr, real) && stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                       ? (uint64_t)st.st_size
                       : 0;
    da.next = (uint32_t)(len / hdrsize + 1);
    da.checked = true;
    return true;
}

bool drypost(const char *tname, const char *ualias, const Match &m, const RunSettings &rs,
             const HostSetup &hs, DryArea &da, long &posted)
{
    Letter l[2];
    int n = letters(tname, ualias, rs, hs, l);
    std::string subject = subjectof(rs, m);
    for (int i = 0; i < n; i++) {
        if (!da.checked && !dryarea(hs, l[i].create, da)) return false;
        // As the header holds them: the names cut to their fields, the number in 16 bits.
        say("would post %s #%u: to %.*s, from %.*s, \"%.*s\"\n", hs.msghdr,
            (unsigned)(uint16_t)da.next++, (int)namewidth, l[i].whoto, (int)namewidth, l[i].whofrom,
            (int)subjwidth, subject.c_str());
        posted++;
    }
    return true;
}
