#include "base/status.h"

static bool lasts;

void faillasting(bool lasting)
{
    lasts = lasting;
}

int failstatus()
{
    return lasts ? status_lasting : status_failed;
}
