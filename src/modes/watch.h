// Waiting for the files of a follow to change: inotify on the BBS log, on its directory (for
// a rotation) and on the directory of BASE.cfg, and in any case a look once a second, since
// on some shared and network file systems inotify gives no events for writes from elsewhere.
#pragma once

#include <string>
#include <sys/types.h>

struct Watch {
    int ifd;   // the inotify descriptor, or -1: the wait only times out
    int wlog;  // the watch on the log file, or -1
    dev_t dev; // the log file watched
    ino_t ino;
    int wusers; // the watch on USERS.BBS, or -1
    dev_t udev; // the USERS.BBS watched
    ino_t uino;
    bool users; // an event of USERS.BBS's watch was read since the last look asked
};

// Starts watching the log at the Linux path logpath, its directory and the directory of
// the Linux path cfgpath. With poll, or where inotify cannot be had (said on standard
// error), the wait only times out.
void startwatch(Watch &w, bool poll, const std::string &logpath, const std::string &cfgpath);
// Moves the log's watch to the file now at logpath, when that is another one.
void rewatch(Watch &w, const std::string &logpath);
// Watches USERS.BBS at the Linux path userspath, or moves its watch to the file now there.
void watchusers(Watch &w, const std::string &userspath);
// Whether USERS.BBS may have been written since the last call: an event of its watch, or no
// watch to tell.
bool userswritten(Watch &w);
// Watches the directory of a log the settings name anew, at the Linux path logpath, and the
// log when it is there; a directory not there yet is looked at once a second.
void watchlog(Watch &w, const std::string &logpath);
// Waits until a watched file may have changed, a stop is asked, or ms milliseconds (at most
// the time between two looks, watchio.lookms) have passed.
void waitchange(Watch &w, int ms);
