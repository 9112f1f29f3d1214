#include "msgbase/post.h"

bool postmatch(const char *, const char *, const Match &, const RunSettings &, const HostSetup &,
               const char *)
{
    return true;
}
