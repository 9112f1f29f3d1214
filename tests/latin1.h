// A Latin-1 locale for tests of terminals that are not UTF-8, built with localedef in a
// directory of the test's own, as most systems have none installed.
#pragma once

#include "fileutil.h"

#include <string>

inline const std::string latin1name = "en_US.ISO-8859-1";

// Builds the locale in dir and gives the directory to set as LOCPATH, or "" when localedef
// or the locale sources (Debian's locales package) are missing.
inline std::string latin1locale(const tmpdir &d)
{
    std::string path = d / "locales";
    runresult r = runcmd(d.path, "mkdir -p locales && localedef -i en_US -f ISO-8859-1 " +
                                     quote(path + "/" + latin1name) + " >/dev/null 2>&1");
    return r.status == 0 ? path : "";
}
