// The device lock's machine-wide semaphore of count one (CreateSemaphoreA with
// initial and maximum count 1 in the global namespace): an advisory lock on one
// lock file per name in the machine-wide lock folder, which every account
// shares. The folder is $QVAIO_LOCK_FOLDER, else the system's /run/lock; a
// folder is used only when root or this user owns it and it is sticky where
// others may write it, as /run/lock is, so that every account can add its
// lock files and none can remove or replace another's while it is held. A
// missing configured folder is made so. The name is escaped into a single
// file name, so that no name reaches another path.
//
// The lock is an open-file-description lock: every Wait opens a description of
// its own, so two threads of one process exclude each other as two processes
// do, and the kernel releases it when its holder closes it or dies. A child
// made by fork never shares a held or pending lock: its copies of their
// descriptors are closed in the child at once, and exec closes the rest.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "platform/windows_types.h"

class MachineLock {
    struct Token {
        explicit Token() = default;
    };

public:
    // Made only by Open.
    MachineLock(Token, UniqueFd folder, std::string fileName);
    // Releases the lock when this handle holds it.
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // Opens the lock of that name, creating its file when it does not exist
    // yet; the last error is then ERROR_SUCCESS, or ERROR_ALREADY_EXISTS when
    // the file existed. Null with the last error ERROR_INVALID_NAME for an
    // empty name, ERROR_INVALID_OWNER for a folder that neither root nor this
    // user owns, ERROR_ACCESS_DENIED when the folder or the file is not what
    // it must be otherwise (a symbolic link, a folder that others may empty, a
    // file that is not a plain file) or cannot be made.
    static std::unique_ptr<MachineLock> Open(std::string_view name);

    // What Open would answer for the folder alone (ERROR_SUCCESS when it is
    // fit), without making it: for a host that explains a failed lock.
    static DWORD CheckFolder();

    // WAIT_OBJECT_0 when the lock was taken within `milliseconds` (INFINITE
    // waits for ever), WAIT_TIMEOUT when it stayed held, WAIT_FAILED on error.
    // The lock is not re-entrant: a second Wait while this handle holds it
    // waits like any other.
    DWORD Wait(DWORD milliseconds);

    // Gives the lock back, from any thread; FALSE with ERROR_TOO_MANY_POSTS
    // when this handle does not hold it.
    BOOL Release();

    // The folder that holds the lock files.
    static std::filesystem::path Folder();
    // The lock file's name for `name`: "qvaio-", then the name, whose letters,
    // digits, '-' and '_' stay and every other byte becomes %XX; a name that
    // would grow too long becomes '~' and a hash of it. Never '.', '..' or
    // anything with a '/'.
    static std::string FileName(std::string_view name);

private:
    // False when this handle holds nothing.
    bool releaseHeld();

    UniqueFd folder_;  // the lock folder, opened once and never through a link
    std::string fileName_;
};
