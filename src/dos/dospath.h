// DOS path names on a Linux filesystem: drive letters through the drive map, either
// slash as separator, and names matched case-insensitively against what exists.
#pragma once

#include <string>

// Turns the DOS path into the Linux path it names. Each component is matched against
// the entries that exist: the exact name first, else the case-insensitive match that
// sorts first bytewise; a component without a match is used as written, so a new file
// gets the name as written. A path matched this way is remembered for the run and its
// match taken again while that still exists. On a drive, "." and ".." go by name and a ".."
// at the drive's root stays there, as under DOS. False (errno ENOENT) when the path's drive
// is not mapped.
bool dospath(const char *dos, std::string &out);

// Reads the drive map's file again and puts it in force: every path is matched anew, and
// what is said of a drive once is said again. False, with errno set and the map before
// still in force, when the file cannot be opened or read.
bool rereadmap();
// Puts back the map that was in force before the last rereadmap, when paths that the new
// one gives cannot be used.
void oldmap();

// Where the drive map is read from: $XDG_CONFIG_HOME/quillon/drives, by default
// ~/.config/quillon/drives.
std::string drivemapfile();
