// BASE.pos: where the last --new run stopped in the BBS log, and which log that was.
#pragma once

#include "bbs/section.h"
#include "bbs/settings.h"

#include <cstdint>
#include <string>

enum { idspan = 4096 }; // the bytes each checksum of the identity covers at most

// What the log was, at the position: the file, found again by its device and inode after a
// rotation, and its content, which decides where the file cannot be found (device and inode
// numbers can change across a remount of an emulator share or a network file system).
struct LogId {
    uint32_t head; // CRC-32 of the first idspan bytes, or of all before the position
    uint32_t tail; // CRC-32 of the idspan bytes before the position
    uint64_t dev;  // device and inode of the file, to find it again after a rotation
    uint64_t ino;
};

struct LogPos {
    char log[wordcap]; // the log's path as the settings name it
    off_t pos;         // the first byte not yet taken: a line end, or a piece end in a line
    ScanState st;      // the section state a full run has at pos
    LogId id;
};

// The file's text: versioned lines of a name and a value, every byte of a value that is
// not printable ASCII, a blank or a backslash written as \xHH, a backslash as \\.
std::string formatpos(const LogPos &p);
// Reads the text back. False when it is not such a text; why then says what is wrong.
bool parsepos(const std::string &text, LogPos &p, std::string &why);

enum { pos_read, pos_none, pos_bad };
// Reads the position file name (a DOS path). pos_none when there is no such file;
// pos_bad when it cannot be read or understood, with why.
int readpos(const char *name, LogPos &p, std::string &why);
// Replaces the position file name (a DOS path) by one holding p through a temporary beside
// it (replace.h), so that a crash leaves the old one or the new one whole. False with errno
// set and at the file at fault when that failed (the old file then stays).
bool writepos(const char *name, const LogPos &p, std::string &at);

// Tells on standard error how to start over with the position file pos (of the base name
// base) when it cannot be used.
void startover(const char *pos, const char *base);
