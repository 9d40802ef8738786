#include "platform/machine_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/immortal.h"
#include "platform/kernel_object_name.h"
#include "platform/last_error.h"
#include "platform/object_owner.h"
#include "platform/tick_count.h"
#include "platform/unique_fd.h"
#include "platform/wait_result.h"
#include "platform/win32_error.h"

namespace {

// The system's own lock folder: owned by root and sticky, so that every
// account may add its lock files and only their owners (and root) may remove
// them. A configured folder that is missing is made sticky and world-writable
// the same way.
constexpr const char* kDefaultFolder = "/run/lock";
constexpr mode_t kFolderMode = 01777;
// Sets this system's lock files apart from other programs' in a shared folder.
constexpr const char* kFilePrefix = "qvaio-";
// Every account that opens the device may open its lock file.
constexpr mode_t kFileMode = 0666;
// Escaped names up to this length stay readable; longer ones are hashed, well
// under the file system's limit of 255 bytes.
constexpr size_t kMaxReadableFileName = 200;
// Poll step of a timed wait: short against the device lock's time-outs, long
// enough not to spin.
constexpr DWORD kPollMilliseconds = 5;
// Opening races with another process creating the same file at most this often.
constexpr int kOpenAttempts = 3;
// Another account's free lock file is looked at this often, a poll step
// apart, before it is refused: its owner may have made it and be about to
// take its lock.
constexpr int kForeignFileLooks = 3;

// The lock descriptors this module has open, held or waited on. A forked child
// closes its copies of all of them before it runs on, so that it never keeps a
// lock alive that its parent holds or is about to take.
struct LockDescriptors {
    std::mutex mutex;
    std::set<int> open;
    std::map<const MachineLock*, int> held;
};

LockDescriptors& descriptors();

void lockBeforeFork() { descriptors().mutex.lock(); }
void unlockInParent() { descriptors().mutex.unlock(); }
void dropInChild()
{
    LockDescriptors& d = descriptors();
    for (int fd : d.open) ::close(fd);  // without unlocking: the lock stays the parent's
    d.open.clear();
    d.held.clear();
    d.mutex.unlock();
}

// Never torn down: handles held by statics release while the process ends.
LockDescriptors& descriptors()
{
    static Immortal<LockDescriptors> d;
    static const bool forkHandled = pthread_atfork(lockBeforeFork, unlockInParent, dropInChild) == 0;
    (void)forkHandled;
    return d.get();
}

std::unique_ptr<MachineLock> fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// ERROR_SUCCESS for a folder in which no other account can remove or replace
// a lock file: owned by root or by this user (whoever owns a folder may empty
// it, and may change its mode), and writable by others only when it is
// sticky. ERROR_INVALID_OWNER for another account's folder.
DWORD checkFolder(int fd)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (st.st_uid != 0 && !OwnedByThisUser(st)) return ERROR_INVALID_OWNER;
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return othersWrite && (st.st_mode & S_ISVTX) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// The lock folder, made when it is missing; the last error says why not.
UniqueFd openFolder(const std::filesystem::path& folder)
{
    const bool made = ::mkdir(folder.c_str(), kFolderMode) == 0;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    if (made) ::fchmod(fd.get(), kFolderMode);  // past the umask
    const DWORD problem = checkFolder(fd.get());
    SetLastError(problem);
    return problem == ERROR_SUCCESS ? std::move(fd) : UniqueFd();
}

// Opens the lock file, creating it when missing. An existing file is opened
// without O_CREAT, since a sticky folder refuses that for another account's
// file; a symbolic link or anything but a plain file is refused.
UniqueFd openLockFile(int folder, const std::string& name)
{
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    UniqueFd fd;
    for (int attempt = 0; attempt < kOpenAttempts && !fd; ++attempt) {
        fd = UniqueFd(::openat(folder, name.c_str(), kFlags));
        if (fd) break;
        if (errno != ENOENT) return {};
        fd = UniqueFd(::openat(folder, name.c_str(), kFlags | O_CREAT | O_EXCL, kFileMode));
        if (fd)
            ::fchmod(fd.get(), kFileMode);
        else if (errno != EEXIST)
            return {};
    }
    struct stat st{};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return fd;
}

bool setLock(int fd, short type, bool wait)
{
    struct flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    int rc;
    while ((rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range)) != 0 && errno == EINTR) {}
    return rc == 0;
}

// Takes the lock on `fd` within `milliseconds`.
DWORD take(int fd, DWORD milliseconds)
{
    if (milliseconds == INFINITE) return setLock(fd, F_WRLCK, true) ? WAIT_OBJECT_0 : WAIT_FAILED;
    const DWORD start = GetTickCount();
    for (;;) {
        if (setLock(fd, F_WRLCK, false)) return WAIT_OBJECT_0;
        if (errno != EAGAIN && errno != EACCES) return WAIT_FAILED;
        const DWORD waited = TicksBetween(start, GetTickCount());
        if (waited >= milliseconds) return WAIT_TIMEOUT;
        Sleep(std::min(kPollMilliseconds, milliseconds - waited));
    }
}

// What a lock taken on a file is worth. The lock folder is sticky, so a lock
// file can be removed or replaced only by its owner (and root): the lock
// counts only on a file that the name still leads to and that no other
// account may take away.
enum class Standing {
    Held,      // the name's own file, this user's or root's
    Replaced,  // the name has gone to another file since it was opened
    Foreign,   // the name's file, but another account's, which could remove it
};

// Whether the name still leads to the file open on `fd`, which *held describes.
bool namesFile(int folder, const std::string& name, int fd, struct stat* held)
{
    struct stat named{};
    return fstat(fd, held) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held->st_dev == named.st_dev && held->st_ino == named.st_ino;
}

Standing standingOf(int folder, const std::string& name, int fd)
{
    struct stat held{};
    if (!namesFile(folder, name, fd, &held)) return Standing::Replaced;
    return held.st_uid == 0 || OwnedByThisUser(held) ? Standing::Held : Standing::Foreign;
}

} // namespace

MachineLock::MachineLock(Token, UniqueFd folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName))
{
}

MachineLock::~MachineLock() { releaseHeld(); }

std::filesystem::path MachineLock::Folder()
{
    const char* configured = std::getenv("QVAIO_LOCK_FOLDER");
    return configured && *configured ? configured : kDefaultFolder;
}

std::string MachineLock::FileName(std::string_view name)
{
    std::string out = kFilePrefix;
    for (unsigned char c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out.size() <= kMaxReadableFileName ? out : kFilePrefix + ("~" + StableHashText(name));
}

std::unique_ptr<MachineLock> MachineLock::Open(std::string_view name)
{
    if (name.empty()) return fail(ERROR_INVALID_NAME);
    UniqueFd folder = openFolder(Folder());
    if (!folder) return nullptr;  // with openFolder's error
    std::string fileName = FileName(name);
    // Nothing is made here: a lock file lives only while it is held or waited
    // for, since another account could not use one of this user's left free.
    struct stat st{};
    const bool exists = fstatat(folder.get(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists ? !S_ISREG(st.st_mode) : errno != ENOENT) return fail(ERROR_ACCESS_DENIED);
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return std::make_unique<MachineLock>(Token{}, std::move(folder), std::move(fileName));
}

DWORD MachineLock::Wait(DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    int foreignFound = 0;
    for (;;) {
        const DWORD waited = TicksBetween(start, GetTickCount());
        const DWORD left = milliseconds == INFINITE ? INFINITE : milliseconds - std::min(milliseconds, waited);
        const int fd = openListed();
        if (fd < 0) return WAIT_FAILED;
        const DWORD result = take(fd, left);
        if (result != WAIT_OBJECT_0) {
            closeListed(fd, false);
            return result;
        }
        switch (standingOf(folder_.get(), fileName_, fd)) {
        case Standing::Held: {
            std::lock_guard lock(descriptors().mutex);
            descriptors().held[this] = fd;
            return WAIT_OBJECT_0;
        }
        case Standing::Replaced:
            // Its holder let it go (and removed it), or another took its name.
            closeListed(fd, true);
            break;
        case Standing::Foreign: {
            // A free file of another account, which its owner could remove
            // under a holder. Where this user may remove it (root, the
            // folder's owner) it gives way to one of this user's own; else
            // it is refused, after a moment for an owner that has made it but
            // not yet taken its lock.
            const bool removed = ::unlinkat(folder_.get(), fileName_.c_str(), 0) == 0;
            closeListed(fd, true);
            if (removed) break;
            if (++foreignFound == kForeignFileLooks) {
                SetLastError(ERROR_INVALID_OWNER);
                return WAIT_FAILED;
            }
            Sleep(kPollMilliseconds);
            break;
        }
        }
    }
}

int MachineLock::openListed()
{
    LockDescriptors& d = descriptors();
    // Opened under the lock, so that no fork copies it unlisted.
    std::lock_guard lock(d.mutex);
    const int fd = openLockFile(folder_.get(), fileName_).release();
    if (fd >= 0) d.open.insert(fd);
    return fd;
}

void MachineLock::closeListed(int fd, bool locked)
{
    LockDescriptors& d = descriptors();
    std::lock_guard lock(d.mutex);
    d.open.erase(fd);
    // Unlocked before the close: a description that something else still
    // shares would otherwise keep the lock.
    if (locked) setLock(fd, F_UNLCK, false);
    ::close(fd);
}

DWORD MachineLock::CheckFolder()
{
    UniqueFd folder(::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder ? checkFolder(folder.get()) : ERROR_ACCESS_DENIED;
}

BOOL MachineLock::Release() { return releaseHeld() ? TRUE : FailWithLastError(ERROR_TOO_MANY_POSTS); }

bool MachineLock::releaseHeld()
{
    int fd = -1;
    {
        LockDescriptors& d = descriptors();
        std::lock_guard lock(d.mutex);
        auto it = d.held.find(this);
        if (it == d.held.end()) return false;
        fd = it->second;
        d.held.erase(it);
    }
    // Removed while still held, so that nobody takes a lock on it that no
    // longer counts; a waiter on it finds it gone and opens the name anew. A
    // free file of its owner's left behind would bar every other account.
    struct stat held{};
    if (namesFile(folder_.get(), fileName_, fd, &held)) ::unlinkat(folder_.get(), fileName_.c_str(), 0);
    closeListed(fd, true);
    return true;
}
