// Whose a file-backed object is. Named objects, the log file and the folders
// of this system sit where other accounts can create things first; an object
// that another account made, or may write, is never used.
#pragma once

#include <sys/stat.h>

// Whether the calling user (its effective id) owns what `st` describes.
bool OwnedByThisUser(const struct stat& st);

// Whether the calling user owns it and no other account may read or write it.
bool PrivateToThisUser(const struct stat& st);
