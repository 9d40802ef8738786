// Other accounts, for tests of objects that a stranger made first: the
// conventional "nobody" (and one id below it), to whom root may give files
// and whom it may become.
#pragma once

#include <sys/types.h>
#include <unistd.h>

inline constexpr uid_t kForeignUid = 65534;
inline constexpr gid_t kForeignGid = 65534;
// A second stranger, for tests where neither side may be root.
inline constexpr uid_t kSecondForeignUid = 65533;
inline constexpr gid_t kSecondForeignGid = 65533;

// Whether the test may hand files to that account and run as it.
inline bool CanActAsForeignAccount() { return ::geteuid() == 0; }
