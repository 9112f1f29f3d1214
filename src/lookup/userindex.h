// An index of USERS.BBS by record name: for a composed caller name, the first record in
// file order whose name it contains. Rebuilt whenever the file is not the one indexed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

struct dfile;

enum { usercap = 256 }; // a name or alias as its length byte gives it, whole

// One distinct record name, with the alias of its first record.
struct UserName {
    uint64_t hash;
    uint32_t name, namelen, alias, aliaslen; // offsets into UserIndex::text
    uint32_t record;                         // the first record with this name
};

// A place of the hash table: the high half of the name's hash, and its entry + 1 (0: free).
struct UserSlot {
    uint32_t tag, entry;
};

struct UserIndex {
    bool built, racy; // racy: the file may still change without a new time stamp
    dev_t dev;        // the file as indexed
    ino_t ino;
    off_t size;
    struct timespec mtime;
    std::string text; // the names and aliases
    std::vector<UserName> names;
    std::vector<UserSlot> slots;              // hash table over names
    uint64_t firstpair[1024], lastpair[1024]; // bit sets of the two first and two last bytes
    uint64_t singles[4];                      // bytes that are whole names
    uint64_t lengths[4];                      // name lengths present
    size_t maxlen;
    int64_t emptyrec; // first record with an empty name, or -1
    uint32_t emptyalias, emptyaliaslen;
};

// Finds the first record of USERS.BBS (stream bbsuser), as the file is now, whose name is
// contained in uname. True when found; tname and ualias (usercap bytes each) then hold
// that record's name and alias.
bool findcaller(const char *uname, dfile *bbsuser, UserIndex &ix, char *tname, char *ualias);
