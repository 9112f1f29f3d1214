// Whether two DOS paths name the same file, before either is opened.
#pragma once

// The same device and inode when both exist; the same directory and, as DOS compares
// names, the same name in any case when neither exists yet. A character device is never
// the same file as another: /dev/null may stand for several.
bool samefile(const char *a, const char *b);
