// Test helpers that build the BBS's own files byte by byte.
#pragma once

#include "bbs/hostfiles.h"
#include "bbs/usersbbs.h"
#include "fileutil.h"

#include <cstdint>
#include <string>
#include <vector>

// The test's own reading of the binary files, apart from the program's code: little-endian
// numbers and the index checksum worked out bit by bit.
inline unsigned u16(const std::string &b, size_t o)
{
    return (unsigned char)b[o] | (unsigned char)b[o + 1] << 8;
}

inline uint32_t u32(const std::string &b, size_t o)
{
    return u16(b, o) | (uint32_t)u16(b, o + 2) << 16;
}

inline uint32_t crc(std::string name)
{
    uint32_t v = 0xFFFFFFFF;
    for (char &c : name) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
        v ^= (unsigned char)c;
        for (int k = 0; k < 8; k++) v = v & 1 ? v >> 1 ^ 0xEDB88320 : v >> 1;
    }
    return v;
}

// A small seeded generator (splitmix64) for generated test data.
struct rng {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return (size_t)(next() % n); }
    bool one_in(size_t n) { return below(n) == 0; }
};

// Puts a CountedString (length byte, then the characters) at off, growing the file.
inline void setcstr(std::string &file, size_t off, const std::string &s)
{
    if (file.size() < off + 1 + s.size()) file.resize(off + 1 + s.size(), '\0');
    file[off] = (char)s.size();
    file.replace(off + 1, s.size(), s);
}

inline void set16(std::string &file, size_t off, uint16_t v)
{
    if (file.size() < off + 2) file.resize(off + 2, '\0');
    file[off] = (char)(v & 0xff);
    file[off + 1] = (char)(v >> 8);
}

// config.ezy with the message base and user file directories at their offsets.
inline std::string configezy(const std::string &msgdir, const std::string &userdir)
{
    std::string f(2048, '\0');
    setcstr(f, cfg_msgpath, msgdir);
    setcstr(f, cfg_userpath, userdir);
    return f;
}

// constant.ezy with the sysop's name and alias and the BBS's address.
inline std::string constantezy(const std::string &name, const std::string &alias, uint16_t zone,
                               uint16_t net, uint16_t node, uint16_t point)
{
    std::string f(1024, '\0');
    setcstr(f, con_sysname, name);
    setcstr(f, con_sysalias, alias);
    set16(f, con_address, zone);
    set16(f, con_address + 2, net);
    set16(f, con_address + 4, node);
    set16(f, con_address + 6, point);
    return f;
}

// One record of USERS.BBS.
inline std::string userrec(const std::string &name, const std::string &alias)
{
    std::string r(userrecsize, '\0');
    setcstr(r, user_name, name);
    setcstr(r, user_alias, alias);
    r.resize(userrecsize);
    return r;
}

inline std::string usersbbs(const std::vector<std::pair<std::string, std::string>> &users)
{
    std::string f;
    for (auto &u : users) f += userrec(u.first, u.second);
    return f;
}

// The eight lines of a settings file, each ended by a line feed.
inline std::string cfgfile(const std::vector<std::string> &items)
{
    std::string f;
    for (auto &i : items) f += i + "\n";
    return f;
}

// A small BBS below d: BBS/config.ezy, BBS/constant.ezy, BBS/USERS.BBS, BBS/MSG/AREA1/ and
// settings q.cfg and text q.lgc naming them by relative DOS paths.
struct minibbs {
    tmpdir d;
    minibbs(const std::string &log, const std::string &search, const std::string &mode = "!",
            const std::vector<std::pair<std::string, std::string>> &users = {{"John Smith", "Jo"}})
    {
        mkdir((d / "bbs").c_str(), 0777);
        mkdir((d / "bbs/msg").c_str(), 0777);
        mkdir((d / "bbs/msg/area1").c_str(), 0777);
        putfile(d / "bbs/config.ezy", configezy("BBS\\MSG\\", "BBS\\"));
        putfile(d / "bbs/constant.ezy", constantezy("Sam Sysop", "Sysie", 2, 250, 17, 0));
        putfile(d / "bbs/users.bbs", usersbbs(users));
        putfile(d / "bbs/bbs.log", log);
        settings({"BBS\\BBS.LOG", "BBS\\", "42", "Y", mode, "N", "N", search});
        putfile(d / "q.lgc", std::string("Hello\r") + std::string(10, '\r') + std::string(1, '\0'));
    }
    void settings(const std::vector<std::string> &items) { putfile(d / "q.cfg", cfgfile(items)); }
    runresult run(const std::string &args = "q") const
    {
        return runcmd(d.path, "XDG_CONFIG_HOME=cfg " QUILLON_SH " " + args);
    }
    // The run with its standard error kept in err.
    runresult runerr(std::string &err) const
    {
        runresult r = runcmd(d.path, "{ XDG_CONFIG_HOME=cfg " QUILLON_SH " q 2>err.txt; }");
        err = getfile(d / "err.txt");
        return r;
    }
};

// A text as a zero-terminated text holds it.
inline std::string cstr(const std::string &s)
{
    return s.substr(0, s.find('\0'));
}

// The record of the user file that the caller lookup finds for uname, walked record by
// record; each field read as readcstr reads it (up to its length byte, after a line feed,
// cut at a zero byte). A name counts where it occurs in uname without cutting a word: the
// occurrence begins at the start of uname, after a blank or with a blank, and ends at the
// end of uname, with a blank or before one. The longest such name wins; of equal lengths,
// the first. A name that is empty or only blanks is an unused slot: never found.
inline bool plainwalk(const std::string &users, const std::string &uname, std::string &name,
                      std::string &alias)
{
    auto field = [&](size_t off) {
        std::string s;
        if (off >= users.size()) return s;
        size_t len = (unsigned char)users[off];
        for (size_t i = 0; i < len && off + 1 + i < users.size(); i++) {
            s += users[off + 1 + i];
            if (s.back() == '\n') break;
        }
        return cstr(s);
    };
    auto whole = [&](const std::string &n) {
        for (size_t at = uname.find(n); at != std::string::npos; at = uname.find(n, at + 1)) {
            size_t end = at + n.size();
            bool begins = at == 0 || uname[at - 1] == ' ' || uname[at] == ' ';
            bool ends = end == uname.size() || uname[end - 1] == ' ' || uname[end] == ' ';
            if (begins && ends) return true;
        }
        return false;
    };
    bool found = false;
    for (size_t rec = 0; rec < users.size(); rec += userrecsize) {
        std::string n = field(rec + user_name), a = field(rec + user_alias);
        bool unused = n.find_first_not_of(' ') == std::string::npos;
        if (unused || !whole(n) || (found && n.size() <= name.size())) continue;
        name = n;
        alias = a;
        found = true;
    }
    return found;
}
