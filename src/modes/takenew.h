// --new and --mark: the BBS log from the position remembered in BASE.pos to its last
// complete line, and the position taken at the log's end. A follow takes the log this way
// at every look.
#pragma once

#include "pos/posfile.h"
#include "run/config.h"
#include "run/handler.h"
#include "scan/scanlog.h"

struct dfile;

// What a run that goes on from BASE.pos keeps from one pass over the log to the next.
struct NewRun {
    LogScan ls;      // the pass over the BBS log
    LogPos lp;       // where the last run stopped, once read or taken
    PosFile pf;      // BASE.pos as read or last saved
    bool haspos;     // false until BASE.pos has been read or a first position taken
    bool eoftold;    // the byte 26 that ends this log's readable text was told of
    bool fromstart;  // --from-start: a log without a position is taken from its start
    bool appeared;   // the log appeared after the follow started: taken from its start
    bool tellfollow; // a follow says which log it follows from where before it next takes it
    bool holdslate;  // a follow takes the rotated log of lp.late itself, through the file held
    bool inlate;     // the rotated log of lp.late is being taken: saves keep mainlp's position
    LogPos mainlp;   // the position in the log at the path meanwhile
};

enum { lateidle = 300 }; // seconds a rotated log stays unchanged before it is given up

// Reads BASE.pos into nr.lp; nr.haspos is false when there is none yet, which is said on
// standard error with where the log will be taken from. False (printed) when it cannot be
// read or understood: the run then posts nothing.
bool loadpos(NewRun &nr, const RunConfig &cf);

// Takes what the log gained since nr.lp: the log open as bbslog must have been opened at
// the settings' path (a follow hands it the file it holds open, also while the path names
// none). Without a position the log is taken from the end of its complete lines, with the
// section state there, or from its start when nr says so. When the settings name another
// log than the position's, that one's rest is taken first while it is found (leavelog).
// When it is another file and the old one is found beside it, the old one is taken to its
// end first, then this one from its start; when it was trimmed or edited before the
// position, the run goes on after the last bytes taken, found again. Only complete lines
// are taken; each match is handed to h and BASE.pos made durable after each one that wrote
// something, and at the end. Callable again and again on one NewRun, as a follow calls it
// at every look. False when the run must end with a failure (already printed).
bool takenew(NewRun &nr, const RunConfig &cf, dfile *bbslog, Handler &h);

// When the settings name another log than the one the position is in: says so, takes what
// that log gained after the position while it is found (held, the file a follow holds open,
// when the position is in it, or else the file at its path), and gives up the position, so
// that the log at the new path is taken as one without a position. False as for takenew; a stop
// asked while the old log is taken leaves the position in it.
bool leavelog(NewRun &nr, const RunConfig &cf, dfile *held, Handler &h);

// In a follow, when the log's path names another file than f, the file it holds open: what
// f gained after the position, to its end, when the position is in f (its device and inode,
// its checksums), with the position's identity then taken at f's end. False as for takenew.
bool takeheld(NewRun &nr, const RunConfig &cf, dfile *f, Handler &h);

// What the rotated log that nr.lp.late remembers gained: its complete lines after what was
// taken of it, each match handed to h and the position saved, the position in the log at the
// path kept as it is. held is the file a follow holds open for it, or nullptr:
// it is looked for by its device and inode. It is given up once it is gone, or has stayed
// unchanged for lateidle seconds. False as for takenew.
bool takelate(NewRun &nr, const RunConfig &cf, dfile *held, Handler &h);

// Takes the position at the end of the log's complete lines, with the section state there,
// and saves it; nothing is reported or posted. Opens the log itself.
bool marklog(NewRun &nr, const RunConfig &cf);
