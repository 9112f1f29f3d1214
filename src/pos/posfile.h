// BASE.pos: where the last --new run stopped in the BBS log, and which log that was.
#pragma once

#include "bbs/section.h"
#include "bbs/settings.h"

#include <cstdint>
#include <string>

enum {
    idspan = 4096,  // the bytes each checksum of the identity covers at most
    keptspan = 256, // the last bytes taken that are kept, to find the place again after a trim
};

// What the log was, at the position: the file, found again by its device and inode after a
// rotation, and its content, which decides where the file cannot be found (device and inode
// numbers can change across a remount of an emulator share or a network file system).
struct LogId {
    uint32_t head; // CRC-32 of the first idspan bytes, or of all before the position
    uint32_t tail; // CRC-32 of the idspan bytes before the position
    uint64_t dev;  // device and inode of the file, to find it again after a rotation
    uint64_t ino;
    // The last bytes taken, the min(position, keptspan) before it: found again in a log
    // trimmed at its head, they give the place to go on. None from a first-version file.
    unsigned nkept;
    unsigned char kept[keptspan];
    // The file's modification time at the save, in nanoseconds since 1970 (0: not known, a
    // file of an earlier version): the logs rotated after it were modified later.
    uint64_t mtime;
};

// A rotated log that its BBS may still write to (one that keeps its log open until it is told
// to open the new one): found again by its device and inode, taken on while it grows.
struct LateLog {
    uint64_t dev; // the rotated file; 0 and 0: none
    uint64_t ino;
    int64_t pos;  // what was taken of it
    int64_t size; // its size and modification time (nanoseconds) when last seen changed
    uint64_t mtime;
    int64_t seen; // when that was, by the system clock (seconds since 1970)
};

struct LogPos {
    char log[wordcap]; // the log's path as the settings name it
    int64_t pos;       // the first byte not yet taken: a line end, or a piece end in a line
    ScanState st;      // the section state a full run has at pos
    LogId id;
    LateLog late; // the log rotated last, while it may still be written to
};

// The position's text: versioned lines of a name and a value, every byte of a value that is
// not printable ASCII, a blank or a backslash written as \xHH, a backslash as \\.
std::string formatpos(const LogPos &p);
// Reads the text back, of this version or an earlier one (the first keeps no last bytes,
// neither keeps the modification time). False
// when it is not such a text; why then says what is wrong.
bool parsepos(const std::string &text, LogPos &p, std::string &why);

// BASE.pos as a run holds it between two saves. The file holds two slots (slots.h), each a
// copy of the position's text with a sequence number: a save writes the one that does not
// hold the newest state and makes it durable, so that a crash leaves that one whole.
struct PosFile {
    uint64_t seq;     // the sequence number of the newest state in the file
    int next;         // the slot the next save writes
    bool inplace;     // the file holds the two slots: saved in place; false: the next save makes
                      // it anew (there is none yet, or it is of the first version)
    bool synced;      // the newest state is known to be durable (this run made it so)
    std::string text; // the newest state's text, as read or written
};

enum { pos_read, pos_none, pos_bad, pos_unread };
// Reads the position file name (a DOS path) into p and pf. pos_none when there is no such
// file; pos_bad when it is no position file or is damaged, pos_unread when it cannot be
// opened or read now, each with why.
int readpos(const char *name, LogPos &p, PosFile &pf, std::string &why);
// Saves p into the position file name (a DOS path) and makes it durable: in place into the
// slot pf gives, or, when pf says so or the file is gone or is no longer the one read, by
// making it anew through a temporary beside it (replace.h). Either way a crash leaves the
// newest state before or p. False with errno set and at the file at fault when that failed
// (the newest state before then stays).
bool writepos(const char *name, const LogPos &p, PosFile &pf, std::string &at);
// Whether the position file name can be saved in place as pf says, found out without
// writing: it is the slots' file and opens for writing.
bool canwritepos(const char *name, const PosFile &pf);

// Tells on standard error how to start over with the position file pos (of the base name
// base) when it cannot be used.
void startover(const char *pos, const char *base);
