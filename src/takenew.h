// The steps of --new and --mark: the BBS log from the position remembered in BASE.pos to
// its last complete line, and the position taken at the log's end.
#pragma once

#include "quillon.h"

// Reads BASE.pos into r.lp; r.haspos is false when there is none yet. False (printed) when
// it cannot be read or understood, or holds the position in another log than the settings
// name: the run then posts nothing.
bool loadpos(ScannerRun &r);

// Takes what the log gained since r.lp: the log open as r.io.bbslog must have been opened
// at the settings' path just before. When the checksums say it is another log, the old one
// found beside it is taken to its end first, then this one from its start. Only complete
// lines are taken; each match is handled and BASE.pos saved after it, and again at the end.
// Callable again and again on one ScannerRun (the log opened anew before each call). False
// when the run must end with a failure (already printed).
bool takenew(ScannerRun &r);

// What f, the log the position was taken in, gained after the position: to its end, since
// nothing is written to it any more (it was rotated away). False as for takenew.
bool takerest(ScannerRun &r, dfile *f);

// Takes the position at the end of the log's complete lines, with the section state there,
// and saves it; nothing is reported or posted. Opens the log itself.
bool marklog(ScannerRun &r);

// Whether two DOS paths name one file: the same text, or the same Linux path.
bool samepath(const char *a, const char *b);
// Tells on standard error how to start over with a position file that cannot be used.
void startover(const ScannerRun &r);
