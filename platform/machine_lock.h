// The device lock's machine-wide semaphore of count one (CreateSemaphoreA with
// initial and maximum count 1 in the global namespace). On Windows it is that
// semaphore, under the access list of shared_object_security.h; a semaphore
// has no owner, so a holder that dies keeps it taken until every process has
// closed it.
//
// Elsewhere it is an advisory lock on one lock file per name in the
// machine-wide lock folder, which every account shares. The folder is
// $QVAIO_LOCK_FOLDER, else the system's /run/lock; a folder is used only when
// root or this user owns it and it is sticky where others may write it, as
// /run/lock is, so that every account can add its lock files and none can
// remove or replace another's while it is held. A missing configured folder
// is made so. The name is escaped into a single file name, so that no name
// reaches another path. A lock file lives while it is held or waited for:
// whoever finds none makes it, and the name leads to it only once it is open
// to every account and its maker holds its lock (a file made and locked under
// a temporary name, then linked to the name), so that others only ever wait
// on it; its holder removes it before it lets go, a waiter that then finds
// the name gone or led elsewhere opens it anew, and a free one that another
// account owns (which that account could remove under a holder) is refused,
// or removed where this user may. Every race with another account's file
// coming and going is looked at again until the wait's time runs out. The
// lock is an open-file-description lock: every Wait opens a description of
// its own, so two threads of one process exclude each other as two processes
// do, and the kernel releases it when its holder closes it or dies. A child
// made by fork never shares a held or pending lock: its copies of their
// descriptors are closed in the child at once, and exec closes the rest.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/windows_types.h"

#ifdef _WIN32
#include <atomic>
#else
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

#include "platform/unique_fd.h"
#endif

class MachineLock {
    struct Token {
        explicit Token() = default;
    };

public:
    // Made only by Open.
#ifdef _WIN32
    MachineLock(Token, HANDLE semaphore);
#else
    MachineLock(Token, UniqueFd folder, std::string fileName);
#endif
    // Releases the lock when this handle holds it.
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // Opens the lock of that name; the last error is then ERROR_SUCCESS, or
    // ERROR_ALREADY_EXISTS when it existed (elsewhere: when its file does,
    // held or waited for). Null with the last error ERROR_INVALID_NAME for an empty name;
    // on Windows with the system's error otherwise; elsewhere
    // ERROR_INVALID_OWNER for a folder that neither root nor this user owns,
    // ERROR_ACCESS_DENIED when the folder or the file is not what it must be
    // otherwise (a symbolic link, a folder that others may empty, a file that
    // is not a plain file) or cannot be made.
    static std::unique_ptr<MachineLock> Open(std::string_view name);

    // WAIT_OBJECT_0 when the lock was taken within `milliseconds` (INFINITE
    // waits for ever), WAIT_TIMEOUT when it stayed held (elsewhere: or its
    // file kept changing hands), WAIT_FAILED on error with the last error
    // set: elsewhere ERROR_INVALID_OWNER for a free lock file that another
    // account owns and this user may not remove (or one closed to this user),
    // ERROR_ACCESS_DENIED for a name that leads to no plain file or a file
    // this user may not make, or what the system ran short of.
    // The lock is not re-entrant: a second Wait while this handle holds it
    // waits like any other.
    DWORD Wait(DWORD milliseconds);

    // Gives the lock back, from any thread; FALSE with ERROR_TOO_MANY_POSTS
    // when this handle does not hold it.
    BOOL Release();

#ifndef _WIN32
    // What Open would answer for the folder alone (ERROR_SUCCESS when it is
    // fit), without making it: for a host that explains a failed lock.
    static DWORD CheckFolder();

    // What Wait would refuse in the lock file of `name` alone, without
    // taking it, with what stands at its name (as lstat sees it) in *found:
    // ERROR_ACCESS_DENIED for anything but a plain file (a folder, a FIFO, a
    // symbolic link...); ERROR_INVALID_OWNER for another account's file (not
    // root's) that nobody holds, or that is closed to this user, and that
    // this user may not remove; ERROR_SUCCESS otherwise, *found then
    // unspecified. For a host that explains a failed lock.
    static DWORD CheckFile(std::string_view name, struct stat* found);

    // The folder that holds the lock files.
    static std::filesystem::path Folder();
    // The lock file of `name`: FileName(name) in Folder().
    static std::filesystem::path FilePath(std::string_view name);
    // The lock file's name for `name`: "qvaio-", then the name, whose letters,
    // digits, '-' and '_' stay and every other byte becomes %XX; a name that
    // would grow too long becomes '~' and a hash of it. Never '.', '..' or
    // anything with a '/'.
    static std::string FileName(std::string_view name);
#endif

private:
    // False when this handle holds nothing.
    bool releaseHeld();

#ifdef _WIN32
    HANDLE semaphore_;
    // Units of the semaphore this handle took and has not given back.
    std::atomic<LONG> held_{0};
#else
    UniqueFd folder_;  // the lock folder, opened once and never through a link
    std::string fileName_;
#endif
};
