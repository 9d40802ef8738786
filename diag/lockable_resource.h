// The cross-process lock of one log file, named after the log's path. On
// Windows it is a named semaphore of count one in the logon session's
// namespace. Here it is an advisory lock on a lock file of that name in the
// user's private folder: the kernel releases it when its holder dies, so a
// killed writer never blocks logging.
#pragma once

#include <memory>

#include "platform/windows_types.h"

#ifdef _WIN32
#include "platform/named_semaphore.h"

struct LockableResourceHold {
    std::unique_ptr<NamedSemaphore> semaphore;  // null when the name gave none
};
#else
#include <filesystem>
#include <optional>

#include "platform/file_lock.h"

struct LockableResourceHold {
    std::filesystem::path lockFile;  // empty for a lock without a name
    std::optional<FileLock> held;
};
#endif

class CLockableResource {
public:
    // `name` is the log file's path; every backslash and colon is dropped to
    // name the lock (and here every slash too). A null or empty name gives a
    // lock that is never held.
    explicit CLockableResource(const char* name);
    // Releases the lock if this process holds it.
    virtual ~CLockableResource();
    CLockableResource(const CLockableResource&) = delete;
    CLockableResource& operator=(const CLockableResource&) = delete;

    // TRUE once held, waiting at most `milliseconds` (INFINITE: for ever);
    // FALSE on time-out or when the lock cannot be had.
    BOOL Lock(DWORD milliseconds);
    // FALSE when this process does not hold the lock; else releases it.
    BOOL Unlock();

    // What the lock is made of, for tests and tools that must take the same
    // lock.
    const LockableResourceHold& hold() const { return hold_; }

private:
    LockableResourceHold hold_;
    DWORD owner_ = 0;
};
