// mkdemo DIR: writes a small, realistic demo BBS under DIR: the drive map for drive C:,
// the host's config.ezy, constant.ezy and USERS.BBS, four days of BBS log, an empty
// message area 42, the run settings file demo.cfg and message text demo.lgc, and the
// DOSBox set-up dosbox.conf that mounts the same drive.
#include "bbs/hostfiles.h"
#include "bbs/records.h"
#include "bbs/usersbbs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif
#include <vector>

typedef std::vector<unsigned char> bytes;

// The callers of USERS.BBS, name and alias, in file order; the sysop comes first and the
// newest caller last.
static const char *const users[][2] = {
    {"Dana Whitlock", "Harbourmaster"},
    {"Rosa Delgado", "Rosie"},
    {"John Smith", "Smitty"},
    {"Margaret Holloway", "Maggie"},
    {"Peter Okafor", "Nightcrawler"},
    {"Samuel Achterberg", "Sam"},
    {"Anna Maria Berg", "Annie B"},
    {"Gerald Finch", "Finchy"},
    {"Yuki Tanaka", "Kitsune"},
    {"Oliver Brandt", "Modem Ollie"},
    {"Priya Raman", "Stardust"},
    {"Hamish MacLeod", "Highlander"},
    {"Beatriz Costa", ""},
    {"Walter Kowalski", "Walt"},
    {"Ingrid Solberg", "Fjord"},
    {"Marcus Reed", "Baud Rate"},
    {"Chloe Bernard", ""},
    {"Desmond Achebe", "Desi"},
    {"Frank Mueller", "Sector Seven"},
    {"Helen Park", "Phoenix"},
    {"Ivan Petrov", "Red Baron"},
    {"Julia Moreau", "Jules"},
    {"Kenji Watanabe", "Ronin"},
    {"Laura Bianchi", ""},
    {"Niall Brennan", "The Piper"},
    {"Olga Ivanova", "Snowfox"},
    {"Raymond Chu", "Ray"},
    {"Sophie Laurent", ""},
    {"Thomas Gray", "Tommy G"},
    {"Ursula Becker", "Ursa Major"},
    {"Victor Hale", "Vic"},
    {"Wendy Larkin", "Songbird"},
    {"Xavier Dupont", "X-Man"},
    {"Zoe Harrington", "Zed"},
    {"Benjamin Oyelaran-Whitcombe Junior", "BJ"},
    {"Lena Fischer", "Lenny"},
};

// The BBS log: the tail of an earlier call, then one section per call. Kurt Vogel has
// been deleted from USERS.BBS since his call.
static const char *const loglines[] = {
    "> 23:58:40 Paged Sysop (no answer)",
    "- 23:59:12 User logged off (31 minutes)",
    "----------  14-Dec-26  Harbour Lights BBS, node 1",
    "+ 18:02:11 User: John Smith at 2400 baud",
    ": 18:02:15 Calling from Leeds, England",
    "> 18:03:02 Read mail: 2 new messages",
    "> 18:05:47 Downloaded: QMODEM.ZIP (312 KB)",
    "> 18:09:30 Paged Sysop (no answer)",
    "> 18:10:02 Entered message area 3 (General Chat)",
    "- 18:14:55 User logged off (12 minutes)",
    "----------  14-Dec-26  Harbour Lights BBS, node 1",
    "+ 19:20:33 User: Kurt Vogel at 2400 baud",
    "> 19:21:10 Paged Sysop (no answer)",
    "- 19:25:48 User logged off (5 minutes)",
    "----------  14-Dec-26  Harbour Lights BBS, node 1",
    "+ 21:47:05 User: Rosa Delgado at 9600 baud",
    "> 21:48:12 Uploaded: FROGGER.ZIP (88 KB)",
    "> 21:52:40 Door: Legend of the Red Dragon",
    "- 22:20:31 User logged off (33 minutes)",
    "----------  15-Dec-26  Harbour Lights BBS, node 1",
    "+ 17:30:44 User: Walter Kowalski at 2400 baud",
    "> 17:31:20 Read mail: no new messages",
    "- 17:36:02 User logged off (6 minutes)",
    "----------  15-Dec-26  Harbour Lights BBS, node 1",
    "+ 20:41:09 User: Anna Maria Berg at 14400 baud",
    "> 20:42:30 Bulletin 4 read",
    "> 20:44:01 Paged Sysop (no answer)",
    "> 20:45:19 Downloaded: PKZ204G.EXE (202 KB)",
    "- 20:58:37 User logged off (17 minutes)",
    "----------  15-Dec-26  Harbour Lights BBS, node 1",
    "+ 22:05:52 User: Peter Okafor at 9600 baud",
    "> 22:06:40 Paged Sysop (no answer)",
    "> 22:09:15 Door: TradeWars 2002",
    "> 22:31:03 Paged Sysop (no answer)",
    "> 22:31:50 Left a comment to the Sysop",
    "- 22:33:18 User logged off (27 minutes)",
    "----------  16-Dec-26  Harbour Lights BBS, node 1",
    "+ 16:12:27 User: Yuki Tanaka at 14400 baud",
    "> 16:13:05 Downloaded: QWKMAIL.ZIP (45 KB)",
    "- 16:15:40 User logged off (3 minutes)",
    "----------  16-Dec-26  Harbour Lights BBS, node 1",
    "+ 21:15:40 NewUser: Lena Fischer at 9600 baud",
    ": 21:15:58 Calling from Bremen, Germany",
    "> 21:19:22 Paged Sysop (no answer)",
    "> 21:20:04 Joined conference: Programming",
    "- 21:34:11 User logged off (19 minutes)",
    "----------  17-Dec-26  Harbour Lights BBS, node 1",
    "+ 07:55:03 User: Dana Whitlock at Local",
    "> 07:56:30 Packed message areas",
    "- 08:01:14 User logged off (6 minutes)",
    "----------  17-Dec-26  Harbour Lights BBS, node 1",
    "+ 19:02:48 User: Rosa Delgado at 9600 baud",
    "> 19:03:33 Read mail: 1 new message",
    "> 19:08:10 Downloaded: LORDUTIL.ZIP (61 KB)",
    "- 19:12:26 User logged off (10 minutes)",
};

// The message text as the message text editor saves it: eleven rows.
static const char *const textrows[11] = {
    "Hello,",
    "",
    "You paged me while you were on line, and I am sorry that I",
    "could not come to the keyboard. I am usually around in the",
    "evenings after eight. Leave me a note in the Sysop area, or",
    "page me again next time, and I will break into chat.",
    "",
    "Thanks for calling Harbour Lights!",
    "",
    "Dana",
    "",
};

static const char *const settings[8] = {
    "C:\\BBS\\LOGS\\BBS.LOG", "C:\\BBS\\", "42", "Y", "&", "N", "N", "Paged Sysop",
};

enum { cfgsize = 4096, constsize = 1024, dirwidth = 60 };

static bool makedir(const std::string &path)
{
#ifdef _WIN32
    if (_mkdir(path.c_str()) == 0 || errno == EEXIST) return true;
#else
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
#endif
    std::fprintf(stderr, "mkdemo: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

static bool writefile(const std::string &path, const void *buf, size_t n)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "mkdemo: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(buf, 1, n, f) == n;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "mkdemo: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return ok;
}

static bool writebytes(const std::string &path, const bytes &b)
{
    return writefile(path, b.data(), b.size());
}

static bool writetext(const std::string &path, const std::string &s)
{
    return writefile(path, s.data(), s.size());
}

// config.ezy: the message base directory and the user file directory.
static bool writeconfig(const std::string &bbs)
{
    bytes b(cfgsize, 0);
    putcstr(b.data() + cfg_msgpath, "C:\\BBS\\MSG\\", dirwidth);
    putcstr(b.data() + cfg_userpath, "C:\\BBS\\", dirwidth);
    return writebytes(bbs + "/CONFIG.EZY", b);
}

// constant.ezy: the sysop's name and alias, the address 2:250/412.0.
static bool writeconstant(const std::string &bbs)
{
    bytes b(constsize, 0);
    putcstr(b.data() + con_sysname, users[0][0], namewidth);
    putcstr(b.data() + con_sysalias, users[0][1], namewidth);
    put16(b.data() + con_address, 2);
    put16(b.data() + con_address + 2, 250);
    put16(b.data() + con_address + 4, 412);
    put16(b.data() + con_address + 6, 0);
    return writebytes(bbs + "/Constant.Ezy", b);
}

// USERS.BBS: the records with their names and aliases.
static bool writeusers(const std::string &bbs)
{
    size_t n = sizeof users / sizeof users[0];
    bytes b(n * userrecsize, 0);
    for (size_t i = 0; i < n; i++) {
        putcstr(b.data() + i * userrecsize + user_name, users[i][0], namewidth);
        putcstr(b.data() + i * userrecsize + user_alias, users[i][1], namewidth);
    }
    return writebytes(bbs + "/users.bbs", b);
}

// The lines, each followed by its line end.
static std::string joinlines(std::span<const char *const> lines, const char *end)
{
    std::string s;
    for (const char *line : lines) s += std::string(line) + end;
    return s;
}

// The BBS log in DOS text: every line ends in CR LF.
static bool writelog(const std::string &bbs)
{
    return writetext(bbs + "/logs/bbs.log", joinlines(loglines, "\r\n"));
}

// The message area 42 in group 1 and the index, empty, since mode "&" opens existing files.
static bool writearea(const std::string &bbs)
{
    return writetext(bbs + "/msg/msgfast.bbs", "") &&
           writetext(bbs + "/msg/area1/msgh042.bbs", "") &&
           writetext(bbs + "/msg/area1/msgt042.bbs", "");
}

// demo.cfg: eight lines, each ended by one line feed.
static bool writesettings(const std::string &dir)
{
    return writetext(dir + "/demo.cfg", joinlines(settings, "\n"));
}

// demo.lgc: each row followed by a carriage return, then a zero byte.
static bool writemsgtext(const std::string &dir)
{
    std::string s = joinlines(textrows, "\r");
    return writefile(dir + "/demo.lgc", s.c_str(), s.size() + 1);
}

// dosbox.conf: the emulator's set-up for the demo, its drive_c mounted as C:, the drive the
// drive map in quillon/drives gives.
static bool writedosbox(const std::string &dir, const std::string &drive)
{
    return writetext(dir + "/dosbox.conf",
                     "# DOSBox for the Quillon demo BBS: dosbox -conf dosbox.conf\n"
                     "[autoexec]\n"
                     "mount c \"" +
                         drive +
                         "\"\n"
                         "c:\n");
}

// Removes the run log of an earlier demo run, so that the next run starts afresh.
static bool removeoldlog(const std::string &dir)
{
    std::string path = dir + "/demo.log";
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    std::fprintf(stderr, "mkdemo: cannot remove %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdemo DIR\n");
        return 2;
    }
    char abs[PATH_MAX];
    if (!makedir(argv[1])) return 1;
#ifdef _WIN32
    if (_fullpath(abs, argv[1], sizeof abs) == nullptr) {
#else
    if (realpath(argv[1], abs) == nullptr) {
#endif
        std::fprintf(stderr, "mkdemo: cannot resolve %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::string dir = abs, drive = dir + "/drive_c", bbs = drive + "/bbs";
    const std::string dirs[] = {dir + "/quillon", drive,        bbs,
                                bbs + "/logs",    bbs + "/msg", bbs + "/msg/area1"};
    for (const std::string &d : dirs)
        if (!makedir(d)) return 1;
    if (!writetext(dir + "/quillon/drives", "C: " + drive + "\n") || !writeconfig(bbs) ||
        !writeconstant(bbs) || !writeusers(bbs) || !writelog(bbs) || !writearea(bbs) ||
        !writesettings(dir) || !writemsgtext(dir) || !writedosbox(dir, drive) || !removeoldlog(dir))
        return 1;
    std::printf("mkdemo: demo BBS in %s: drive C: is %s, %zu users, %zu log lines, settings "
                "demo.cfg, text demo.lgc, DOSBox set-up dosbox.conf\n",
                dir.c_str(), drive.c_str(), sizeof users / sizeof users[0],
                sizeof loglines / sizeof loglines[0]);
    return 0;
}
