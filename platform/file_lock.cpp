/*
 * Takes an flock lock on a descriptor opened for each call, either blocking in the kernel or
 * polling until a deadline. The FileLock owns the descriptor, and closing it gives up the lock.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tick_count.h"
#include "platform/wait_result.h"

namespace {

// Poll step while another holder keeps the lock: short against every
// time-out the system uses, long enough not to spin.
constexpr DWORD kPollMilliseconds = 5;

} // namespace

FileLock::~FileLock()
{
    if (fd_ >= 0) close(fd_);
}

std::optional<FileLock> FileLock::Acquire(const std::filesystem::path& lockFile, bool exclusive, DWORD milliseconds,
                                          FileLockFailure* why)
{
    auto fail = [why](FileLockFailure failure) -> std::optional<FileLock> {
        if (why) *why = failure;
        return std::nullopt;
    };
    int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(FileLockFailure::Unusable);
    // Owns the descriptor before the lock is taken, so every failing return below closes it.
    FileLock held(fd);
    const int operation = exclusive ? LOCK_EX : LOCK_SH;
    if (milliseconds == INFINITE) {
        // A signal can interrupt the blocking call, which is then simply repeated.
        while (flock(fd, operation) != 0)
            if (errno != EINTR) return fail(FileLockFailure::Unusable);
        return held;
    }
    const DWORD start = GetTickCount();
    while (flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return fail(FileLockFailure::Unusable);
        // Checked after a failed try, so a wait of 0 still tries once and then gives up without
        // sleeping.
        if (TicksBetween(start, GetTickCount()) >= milliseconds) return fail(FileLockFailure::TimedOut);
        Sleep(kPollMilliseconds);
    }
    return held;
}
