// The directory of a path: its name, and making its entries durable.
#pragma once

#include <string>

// The directory part of a path: "." for a bare name, "/" for a name in the root.
std::string dirof(const std::string &path);

// Makes the entries of the directory that holds the path real durable (a file just created
// or renamed there). False with errno set.
bool syncdirof(const std::string &real);
