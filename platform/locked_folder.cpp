/*
 * Prepares the private folder, locks its ".lock" file and returns both as one object, which holds
 * the lock for its lifetime.
 */
#include "platform/locked_folder.h"

#include "platform/atomic_file.h"
#include "platform/private_folder.h"

std::optional<LockedFolder> LockedFolder::Lock(const std::filesystem::path& folder, std::span<const std::string_view> files,
                                               bool exclusive, DWORD milliseconds, FileLockFailure* why)
{
    // Stands when the folder is refused, as Acquire, which would overwrite it, is then never
    // called.
    FileLockFailure failure = FileLockFailure::Unusable;
    std::optional<FileLock> lock = EnsurePrivateFolder(folder)
                                       ? FileLock::Acquire(folder / ".lock", exclusive, milliseconds, &failure)
                                       : std::nullopt;
    if (!lock) {
        if (why) *why = failure;
        return std::nullopt;
    }
    if (exclusive) RemoveStagedLeftovers(folder, files);
    return LockedFolder(folder, std::move(*lock));
}
