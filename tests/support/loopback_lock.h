// The system's side of the loopback address pool: the lock folder and the
// lock files in it.
#pragma once

#include <cstdint>
#include <string>

namespace qv::test {

// The calling user's lock folder, made private on first use; throws
// std::runtime_error when it cannot be made.
std::string LockFolder();

// Holds the lock file at `path` without waiting: its descriptor or handle,
// or -1 when someone else holds it (or it cannot be opened).
intptr_t TryLock(const std::string& path);

// Gives up a lock from TryLock.
void Unlock(intptr_t lock);

}  // namespace qv::test
