#include "msgbase/drypost.h"

#include "base/say.h"
#include "bbs/records.h"
#include "dos/dosopen.h"
#include "dos/dospath.h"
#include "dos/openfile.h"
#include "msgbase/area.h"
#include "msgbase/post.h"
#include "os/os.h"

#include <string>

// Whether a message grows the file at the DOS path: a regular file, or one the real run
// would create; not a device written instead. len is its length now.
static bool grows(const char *path, uint64_t &len)
{
    std::string real;
    FileInfo fi;
    len = 0;
    if (!dospath(path, real) || os.pathinfo(real.c_str(), fi) != 0) return true;
    if (fi.kind != file_regular) return false;
    len = (uint64_t)fi.size;
    return true;
}

// What the real run refuses before it appends, checked once for the run: an area file it
// could not open as the mode opens them, an area damaged or full at its ends, and an index
// whose entries of the area point past its headers. Nothing is created or written in the
// area (a tail refused is noted in the base's note, as how says); a file the run would create
// counts as empty. The number of the area's next message follows from
// the header file's length.
static bool dryarea(const HostSetup &hs, bool create, uint32_t mlength, const char *note, int how,
                    DryArea &da)
{
    Area a = {};
    AreaFile *files[] = {&a.hdr, &a.txt, &a.fst};
    const char *paths[] = {hs.msghdr, hs.msgtxt, hs.msgfst};
    const char *modes[3]; // as the posting opens them
    areamodes(create, modes);
    for (int i = 0; i < 3; i++)
        if (!probefile(paths[i], modes[i], "Error Opening %s\n")) return false;
    for (int i = 0; i < 3; i++) {
        std::string never = std::string(modes[i]) + "n";
        files[i]->path = paths[i];
        // Missing where the mode would create it (the probe found that it can): it counts
        // as an empty file.
        FileInfo fi;
        files[i]->fd = dosopen(paths[i], never.c_str(), fi);
    }
    bool ok = checkarea(a, mlength, note, how) && checkindex(a, hs.cvrt);
    closearea(a, false);
    if (!ok) return false;
    da.hdrgrows = grows(hs.msghdr, da.count);
    da.txtgrows = grows(hs.msgtxt, da.txtlen);
    da.count /= hdrsize;
    da.checked = true;
    return true;
}

bool drypost(const Caller &c, const Match &m, const Posting &with, DryArea &da, Posted &out)
{
    out.n = 0;
    const HostSetup &hs = with.hs;
    Letter l[2];
    int n = letters(c, with.rs, hs, l);
    std::string subject = subjectof(with.rs, m);
    uint32_t mlength = textlength(with.outtext);
    for (int i = 0; i < n; i++) {
        if (!da.checked && !dryarea(hs, l[i].create, mlength, with.note, check_dry, da))
            return false;
        if (!roomfor(hs.msghdr, hs.msgtxt, da.count, da.txtlen, mlength)) return false;
        // As the header holds them: the names cut to their fields.
        say("would post %s #%llu: to %.*s, from %.*s, \"%.*s\"\n", hs.msghdr,
            (unsigned long long)da.count + 1, (int)namewidth, l[i].whoto, (int)namewidth,
            l[i].whofrom, (int)subjwidth, subject.c_str());
        out.num[out.n++] = da.count + 1;
        if (da.hdrgrows) da.count++;
        if (da.txtgrows) da.txtlen += mlength;
    }
    return true;
}

bool canpost(const Posting &with, bool dry)
{
    if (!posts(with.rs)) return true;
    DryArea da = {};
    return dryarea(with.hs, with.rs.postmode == '@', textlength(with.outtext), with.note,
                   dry ? check_dry : check_ahead, da);
}
