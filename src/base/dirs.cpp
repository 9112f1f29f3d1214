/*
 * Cuts a path at its last slash to find the directory whose entries are synced.
 */
#include "base/dirs.h"

#include "os/os.h"

std::string dirof(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool syncdirof(const std::string &real)
{
    return os.syncdir(dirof(real).c_str()) == 0;
}
