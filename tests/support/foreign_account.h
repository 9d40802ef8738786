// Another account, for tests of objects that a stranger made first: the
// conventional "nobody", to whom root may give files and whom it may become.
#pragma once

#include <sys/types.h>
#include <unistd.h>

inline constexpr uid_t kForeignUid = 65534;
inline constexpr gid_t kForeignGid = 65534;

// Whether the test may hand files to that account and run as it.
inline bool CanActAsForeignAccount() { return ::geteuid() == 0; }
