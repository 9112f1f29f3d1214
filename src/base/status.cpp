#include "base/status.h"

// Set by the failure that ends the run, as errno is by the call that failed.
static bool lasts;

void faillasting(bool lasting)
{
    lasts = lasting;
}

int failstatus()
{
    return lasts ? status_lasting : status_failed;
}
