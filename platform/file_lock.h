// An advisory lock on a lock file. The kernel drops it when its holder's
// descriptor closes, also when the holder dies, so a killed process never
// leaves the lock behind.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/windows_types.h"

// Why a lock was not had: another holder kept it past the wait, or the lock
// file itself cannot serve (a symbolic link, not this user's, no room).
enum class FileLockFailure { TimedOut, Unusable };

class FileLock {
public:
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

    // Opens or creates (0600, never through a symbolic link) the lock file and
    // takes the lock, exclusive or shared, waiting at most `milliseconds`
    // (INFINITE waits for ever). nullopt on time-out or when the file cannot be
    // opened, *why (may be null) telling which. Each call uses a descriptor of
    // its own, so threads of one process exclude each other too.
    static std::optional<FileLock> Acquire(const std::filesystem::path& lockFile, bool exclusive, DWORD milliseconds,
                                           FileLockFailure* why = nullptr);

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};
