// The directory of a Linux path: its name, and making its entries durable.
#pragma once

#include <string>
#include <unistd.h>

// The directory part of a Linux path: "." for a bare name, "/" for a name in the root.
std::string dirof(const std::string &path);

// Makes the entries of the directory that holds the Linux path real durable (a file just
// created or renamed there), through sync (fsync, or a test's stand-in). False with errno
// set.
bool syncdir(const std::string &real, int (*sync)(int) = ::fsync);
