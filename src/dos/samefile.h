// Whether two DOS paths name the same file: on the disk, or as spelled.
#pragma once

// The same file on the disk, before either is opened: the same device and inode when both
// exist; the same directory and, as DOS compares names, the same name in any case when
// neither exists yet. A character device is never the same file as another: /dev/null may
// stand for several.
bool samefile(const char *a, const char *b);

// The same path as spelled: the same text, or the same Linux path once the drive map and
// the names' case are worked out. Whether the file exists does not matter, except on a file
// system whose names have no case (Windows, a FAT drive): there a path as written is found
// as written, so two that differ only in case are the same when they name the same file.
bool samepath(const char *a, const char *b);
