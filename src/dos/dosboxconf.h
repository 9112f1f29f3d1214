// The drive map that a DOSBox configuration's mount lines give, for the sysop to check and
// save as Quillon's own (quillon --drives-from).
#pragma once

// Prints on standard output one drive map line ("C: /folder") for each drive that a mount
// line of the configuration's [autoexec] section mounts, in their order; a relative folder
// is taken from the configuration file's folder. What it leaves out (an imgmount, a mount
// it cannot read, a drive mounted twice) and each relative folder taken so are said on
// standard error, naming the line. Writes nothing else. False, said, when the file cannot
// be read or mounts no drive.
bool drivesfrom(const char *conf);
