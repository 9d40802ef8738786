/*
 * Turns a log path into a lock file's name and locks that file, with owner_ recording the process
 * that took the lock.
 */
#include "diag/lockable_resource.h"

#include <string>

#include "diag/log_limits.h"
#include "platform/kernel_object_name.h"
#include "platform/private_folder.h"
#include "platform/process_ids.h"
#include "platform/state_folder.h"

CLockableResource::CLockableResource(const char* name)
{
    if (!name || !*name) return;
    std::string stripped;
    for (const char* c = name; *c; ++c)
        if (*c != '\\' && *c != ':' && *c != '/') stripped += *c;
    // "/tmp/a.log" gives "tmpa.log"; a path of separators alone, or one too long for a file name,
    // is hashed instead.
    if (stripped.empty() || stripped.size() > kMaxLockFileNameLength) stripped = StableHashText(name);
    const std::filesystem::path folder = StateFolder() / "locks";
    // lockFile stays empty, so Lock returns FALSE.
    if (!EnsurePrivateFolder(folder)) return;
    hold_.lockFile = folder / (stripped + ".lock");
}

CLockableResource::~CLockableResource() { Unlock(); }

BOOL CLockableResource::Lock(DWORD milliseconds)
{
    if (hold_.lockFile.empty()) return FALSE;
    std::optional<FileLock> lock = FileLock::Acquire(hold_.lockFile, true, milliseconds);
    if (!lock) return FALSE;
    hold_.held.emplace(std::move(*lock));
    owner_ = GetCurrentProcessId();
    return TRUE;
}

BOOL CLockableResource::Unlock()
{
    // A forked child inherits owner_ with its parent's id, so its Unlock is refused here.
    if (owner_ == 0 || owner_ != GetCurrentProcessId()) return FALSE;
    owner_ = 0;
    hold_.held.reset();
    return TRUE;
}
