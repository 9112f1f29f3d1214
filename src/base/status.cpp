#include "base/status.h"

// Set by the failure that ends the run, as errno is by the call that failed.
static bool marked;

void lasting()
{
    marked = true;
}

void lastingover()
{
    marked = false;
}

int failstatus(bool resumes)
{
    return marked && resumes ? status_lasting : status_failed;
}
