// Replacing a small file so that a crash at any moment leaves the old or the new one whole.
#pragma once

#include <string>

// Writes bytes to a temporary file beside name (a DOS path), makes it durable, renames it
// over name and makes the rename durable. False with errno set when any step failed; name
// then still holds what it held before.
bool replacefile(const char *name, const std::string &bytes);
