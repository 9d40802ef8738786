/*
 * Checks ownership and mode bits in stat results already taken; mode 0710 is not private.
 */
#include "platform/object_owner.h"

#include <unistd.h>

bool OwnedByThisUser(const struct stat& st) { return st.st_uid == geteuid(); }

bool PrivateToThisUser(const struct stat& st) { return OwnedByThisUser(st) && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0; }
