// Making a directory's entries durable.
#pragma once

#include <string>
#include <unistd.h>

// Makes the entries of the directory that holds the Linux path real durable (a file just
// created or renamed there), through sync (fsync, or a test's stand-in). False with errno
// set.
bool syncdir(const std::string &real, int (*sync)(int) = ::fsync);
