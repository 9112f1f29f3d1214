// A whole scan through files: the settings file, USERS.BBS, the BBS log and the message
// text are any bytes; the host files are fixed, so every posting lands in this process's
// own directory. Afterwards the area must hold whole messages only.
#include "fuzzfiles.h"

#include "bbs/hostfiles.h"
#include "bbs/records.h"
#include "dos/dfile.h"
#include "modes/whole.h"
#include "run/config.h"
#include "run/handler.h"
#include "run/streams.h"

#include <cstring>
#include <memory>
#include <sys/stat.h>

static long filesize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0;
}

// config.ezy and constant.ezy naming this process's directory for the user file and the
// message base.
static void hostfiles()
{
    std::string dir = fuzzdir() + "/";
    std::string config(1024, '\0'), constant(256, '\0');
    config[cfg_msgpath] = (char)dir.size();
    config.replace(cfg_msgpath + 1, dir.size(), dir);
    config[cfg_userpath] = (char)dir.size();
    config.replace(cfg_userpath + 1, dir.size(), dir);
    constant[con_sysname] = 9;
    constant.replace(con_sysname + 1, 9, "Sam Sysop");
    constant[con_sysalias] = 5;
    constant.replace(con_sysalias + 1, 5, "Sysie");
    constant[con_address] = 2;
    fuzzfile("config.ezy", config);
    fuzzfile("constant.ezy", constant);
    mkdir(fuzzpath("AREA1").c_str(), 0777);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) hostfiles();
    ready = true;
    std::vector<std::string_view> part = fuzzparts(data, size, 4);
    fuzzfile("q.cfg", part[0]);
    fuzzfile("USERS.BBS", part[1]);
    fuzzfile("bbs.log", part[2]);
    fuzzfile("q.lgc", part[3]);
    auto cf = std::make_unique<RunConfig>();
    auto h = std::make_unique<Handler>();
    RunSettings &rs = cf->rs;
    HostSetup &hs = cf->hs;
    readcfg(fuzzpath("q.cfg").c_str(), rs);
    std::snprintf(rs.log, sizeof rs.log, "%s", fuzzpath("bbs.log").c_str());
    std::snprintf(rs.bconfig, sizeof rs.bconfig, "%s/", fuzzdir().c_str());
    std::strcpy(rs.tmsgarea, "1");
    FUZZCHECK(readhost(rs, hs));
    for (const char *p : {hs.msghdr, hs.msgtxt, hs.msgfst}) {
        std::string real = p;
        for (char &c : real) c = c == '\\' ? '/' : c;
        fuzzfile(real.substr(fuzzdir().size() + 1), "");
    }
    FUZZCHECK(loadtext(fuzzpath("q.lgc").c_str(), cf->outtext));

    cf->names = runnames("q");
    Streams io = {dopen(fuzzpath("q.log").c_str(), "wb"), dopen(hs.users, "rb"),
                  dopen(rs.log, "rt")};
    FUZZCHECK(io.logout && io.bbsuser && io.bbslog);
    h->cf = cf.get();
    h->bbsuser = io.bbsuser;
    h->logout = io.logout;
    scanmatches(*cf, io.bbslog, *h);
    FUZZCHECK(dcloseall() == 0);

    std::string hdr = fuzzpath("AREA1/MSGH001.BBS"), txt = fuzzpath("AREA1/MSGT001.BBS");
    long messages = filesize(hdr) / hdrsize;
    FUZZCHECK(filesize(hdr) % hdrsize == 0);
    FUZZCHECK(filesize(fuzzpath("MSGFAST.BBS")) == messages * idxsize);
    FUZZCHECK(filesize(txt) == messages * (long)(std::strlen(cf->outtext) + 1));
    return 0;
}
