// The last resort: no exception leaves the program.
#pragma once

// Runs body(argc, argv) and gives its exit status. An exception that escapes it, or that
// ends the program through std::terminate, is named on standard error after the screen
// output written so far, and the status is 1.
int guarded(int (*body)(int, char **), int argc, char **argv);
