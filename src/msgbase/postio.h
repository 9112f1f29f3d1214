// The system calls that carry a message to the disk, behind one seam: a test makes one of
// them fail with a chosen errno, or stops the run after any record, to see what that leaves.
#pragma once

#include <cstddef>
#include <sys/types.h>

// The records of one message, in the order they are written.
enum postrecord { textrec, hdrrec, idxrec };

struct PostIo {
    ssize_t (*write)(int fd, const void *buf, size_t n);
    int (*datasync)(int fd); // makes a file's data durable (fdatasync)
    int (*dirsync)(int fd);  // makes a directory's entries durable (fsync)
    // Called once each record is written and durable; does nothing in a run.
    void (*written)(postrecord r);
};

extern PostIo postio;
