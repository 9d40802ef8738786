// A private folder whose files the processes of this system read whole and
// replace under one file lock kept in it: the registry's root files, the
// network device table. Whoever takes the lock exclusively first clears what
// writers killed midway left of those files, since no writer can then be at
// work on them.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/file_lock.h"

class LockedFolder {
public:
    // Makes `folder` private where it is absent, then takes the lock of its
    // lock file (exclusive when `exclusive`), waiting at most `milliseconds`;
    // an exclusive holder clears the leftovers of the files named `files`.
    // nullopt when the folder or its lock file is not this user's alone
    // (*why Unusable) or another holder kept the lock (*why TimedOut); `why`
    // may be null.
    static std::optional<LockedFolder> Lock(const std::filesystem::path& folder, std::span<const std::string_view> files,
                                            bool exclusive, DWORD milliseconds, FileLockFailure* why);

    const std::filesystem::path& path() const { return folder_; }

private:
    LockedFolder(std::filesystem::path folder, FileLock lock) : folder_(std::move(folder)), lock_(std::move(lock)) {}
    std::filesystem::path folder_;
    FileLock lock_;
};
