// The row ends of a message text as the BBS reads them: each CR LF and each lone LF is one CR.
#pragma once

#include <cstddef>

// Makes the row ends of the n bytes at text single CRs, in place, and gives their new length.
// The bytes may be one piece of a longer text: last is the byte before the piece as it was
// read (0 before the first piece), and is left as the piece's last byte as read, so that a
// CR LF split between two pieces is still one row end.
size_t rowends(char *text, size_t n, char &last);
