// A save made durable behind the run: its file's data synced on a thread of its own while
// the run goes on with what does not depend on it, such as scanning to the next match and
// writing that match's text record. Whatever must come after it waits with syncdone(). One
// save at a time.
#pragma once

// Hands fd over to be made durable through sync and then closed, once the save before was
// waited for with syncdone(); name and at are what a failure says (the file as the run names
// it, and the path the cause is told of). False when no thread can be had: fd is then still
// the caller's, to sync itself.
bool syncbehind(int fd, int (*sync)(int fd), const char *name, const char *at);

// Waits for the save handed over last, if any is still out. False once that save failed:
// "Error Writing NAME" on the screen, the cause on standard error, errno set.
bool syncdone();
