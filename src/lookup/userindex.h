// An index of USERS.BBS by record name: for a composed caller name, the record whose name it
// contains as whole words (the longest name; of equal lengths, the first in file order).
// USERS.BBS is taken once for a run and once for each look of a follow: its first lookup
// rebuilds the index when the file is not the one indexed, the others use it as it is
// (the match handler looks for a caller it does not hold once more in a changed file).
#pragma once

#include "os/os.h"

#include <cstddef>
#include <cstdint>
#include <string>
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
    bool walk;        // the file is too large for the index: every lookup walks it
    bool warned;      // that has been said of this file
    bool taken;       // the file was taken for this run or look
    bool still;       // the follow's watch saw nothing written to it since the index was built
    FileId id;        // the file as indexed
    int64_t size;
    int64_t mtime;
    int64_t ctime;    // no program can set it back, unlike mtime
    std::string text; // the names and aliases
    std::vector<UserName> names;
    std::vector<UserSlot> slots;              // hash table over names
    uint64_t firstpair[1024], lastpair[1024]; // bit sets of the two first and two last bytes
    uint64_t singles[4];                      // bytes that are whole names
    uint64_t lengths[4];                      // name lengths present
    size_t maxlen;
};

// What a lookup gives.
enum {
    caller_found, // tname and ualias hold the record's name and alias
    caller_none,  // no record's name is contained in the caller's as whole words
    caller_failed // a read of the file failed; errno is its cause
};

// Finds the record of USERS.BBS (stream bbsuser, DOS path users), as the file is now, whose
// name occurs in uname without cutting a word of it: neither beginning nor ending between
// two non-blank bytes, the ends of uname counting as blanks. Of several, the longest name
// wins, and of equal lengths the first in file order; an empty or blank name never matches.
// tname and ualias (usercap bytes each) then hold that record's name and alias. A file over
// indexmax bytes, or one whose index does not fit in memory, is walked instead; standard
// error is told so once for each file.
int findcaller(const char *uname, dfile *bbsuser, const char *users, UserIndex &ix, char *tname,
               char *ualias);

// Takes USERS.BBS for the run or look as its first lookup does: the index rebuilt when the
// file is not the one indexed. caller_found, or caller_failed with errno set when a read
// failed (the next lookup then tries again).
int takeusers(dfile *bbsuser, UserIndex &ix);
// Begins a look of a follow: its first lookup (or takeusers) takes the file anew. Still: the
// follow's watch saw nothing written to the file since the last look, so an index built
// while its time stamp was too fresh to tell a later change is kept while the stamp stays.
void newlook(UserIndex &ix, bool still);
// Whether fi, what USERS.BBS's path names now, is another file than the one taken, or the
// same file in another state (size, time stamps).
bool usersmoved(const UserIndex &ix, const FileInfo &fi);

// The largest USERS.BBS that is indexed. The index keeps 32-bit offsets into its copy of
// the names and aliases, up to 510 bytes a record: 1 GiB of records stays below 4 GiB.
constexpr long long indexmax = 1ll << 30;

// The same lookup as a walk of the file from its first record, reading it front to back
// to its end, or up to a record whose name is uname itself.
int walkusers(const char *uname, dfile *bbsuser, char *tname, char *ualias);

// The same walk with ASCII letter case ignored in the names, for telling a sysop of a caller
// not found that a record names him in other letters: tname (usercap bytes) and record (its
// number, from 0) are then those of the record found.
int walkcase(const char *uname, dfile *bbsuser, char *tname, uint64_t &record);
