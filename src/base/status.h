// The exit status a failed run ends with: 1, unless the failure said that no later run can
// mend it by itself; a --new or --follow run then ends with 3, so that a service stops
// trying again (a plain run keeps 1).
#pragma once

enum { status_failed = 1, status_lasting = 3 };

// What the failure just printed asks for: lasting or not. A failure that the run survives
// (a follow's changed settings that it refuses) sets it back to not lasting.
void faillasting(bool lasting);

// status_lasting when the last failure said so, else status_failed.
int failstatus();
