// The cross-process lock of one log file. It is an advisory lock on a lock
// file named after the log's path, in the user's private folder: the kernel
// releases it when its holder dies, so a killed writer never blocks logging.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/file_lock.h"
#include "platform/windows_types.h"

class CLockableResource {
public:
    // `name` is the log file's path; every backslash, colon and slash is
    // dropped to name the lock. A null or empty name gives a lock that is
    // never held.
    explicit CLockableResource(const char* name);
    // Releases the lock if this process holds it.
    virtual ~CLockableResource();
    CLockableResource(const CLockableResource&) = delete;
    CLockableResource& operator=(const CLockableResource&) = delete;

    // TRUE once held, waiting at most `milliseconds` (INFINITE: for ever);
    // FALSE on time-out or when the lock file cannot be had.
    BOOL Lock(DWORD milliseconds);
    // FALSE when this process does not hold the lock; else releases it.
    BOOL Unlock();

    // The lock file, for tests and tools that must take the same lock; empty
    // for a lock without a name.
    const std::filesystem::path& lockFile() const { return lockFile_; }

private:
    std::filesystem::path lockFile_;
    std::optional<FileLock> held_;
    DWORD owner_ = 0;
};
