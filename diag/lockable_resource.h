// The cross-process lock of one log file. On Windows it is the semaphore of
// count one named after the log's path, in the logon session's namespace.
// Elsewhere it is an advisory lock on a lock file named after the log's path,
// in the user's private folder: the kernel releases it when its holder dies,
// so a killed writer never blocks logging.
#pragma once

#include "platform/windows_types.h"

#ifdef _WIN32
#include <memory>

#include "platform/named_semaphore.h"
#else
#include <filesystem>
#include <optional>

#include "platform/file_lock.h"
#endif

class CLockableResource {
public:
    // `name` is the log file's path; every backslash and colon (and, but on
    // Windows, slash) is dropped to name the lock. A null or empty name gives
    // a lock that is never held.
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

#ifndef _WIN32
    // The lock file, for tests and tools that must take the same lock; empty
    // for a lock without a name.
    const std::filesystem::path& lockFile() const { return lockFile_; }
#endif

private:
#ifdef _WIN32
    std::unique_ptr<NamedSemaphore> semaphore_;
#else
    std::filesystem::path lockFile_;
    std::optional<FileLock> held_;
#endif
    DWORD owner_ = 0;
};
