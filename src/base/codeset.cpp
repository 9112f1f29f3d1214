/*
 * Switches LC_CTYPE to the user's locale just long enough to ask its codeset, else judges by the
 * environment.
 */
#include "base/codeset.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <strings.h>

std::string usercodeset()
{
    const char *now = std::setlocale(LC_CTYPE, nullptr);
    // Copied, since a later setlocale may overwrite the string returned here.
    std::string saved = now ? now : "C";
    if (std::setlocale(LC_CTYPE, "")) {
        std::string set = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, saved.c_str());
        return set;
    }
    const char *name = nullptr;
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (!name || !*name) name = std::getenv(var);
    return name && (strcasestr(name, "UTF-8") || strcasestr(name, "UTF8")) ? "UTF-8" : "";
}
