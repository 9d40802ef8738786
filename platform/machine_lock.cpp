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
#include <random>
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
// Another account's free lock file is looked at this often, a poll step
// apart, before it is refused: its owner may have made it and be about to
// take its lock.
constexpr int kForeignFileLooks = 3;
// A new lock file is first made under its name, a dot and this many random
// letters and digits, which no lock's own name has; a name that is taken is
// drawn again, at most kTemporaryNameDraws times.
constexpr int kTemporaryNameLetters = 6;
constexpr int kTemporaryNameDraws = 100;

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

// The last error of a Wait that the system failed: a file or folder that is
// not what it must be, or that this user may not make, is refused; the
// system out of room for another descriptor, lock or file is short of
// memory; anything else is the device's fault.
DWORD errorOf(int systemError)
{
    struct Cause {
        int systemError;
        DWORD error;
    };
    static constexpr Cause kCauses[] = {
        {EACCES, ERROR_ACCESS_DENIED},     {EPERM, ERROR_ACCESS_DENIED},     {EROFS, ERROR_ACCESS_DENIED},
        {ELOOP, ERROR_ACCESS_DENIED},      {EISDIR, ERROR_ACCESS_DENIED},    {ENXIO, ERROR_ACCESS_DENIED},
        {ENOENT, ERROR_PATH_NOT_FOUND},    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {ENOLCK, ERROR_NOT_ENOUGH_MEMORY},
        {EMFILE, ERROR_NOT_ENOUGH_MEMORY}, {ENFILE, ERROR_NOT_ENOUGH_MEMORY}, {ENOSPC, ERROR_NOT_ENOUGH_MEMORY},
        {EDQUOT, ERROR_NOT_ENOUGH_MEMORY}, {EEXIST, ERROR_FILE_EXISTS},
    };
    for (const Cause& c : kCauses)
        if (c.systemError == systemError) return c.error;
    return ERROR_GEN_FAILURE;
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

// Whether another open file description holds a lock on the file open on `fd`.
bool isHeld(int fd)
{
    struct flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// What one look at a lock file's name found.
struct Found {
    enum Kind {
        Opened,   // the name's file, open on `fd`, not yet locked
        Made,     // a file this user made under the name, locked on `fd`
        Changed,  // another made or removed the name's file meanwhile: look again
        Barred,   // the name's file refuses this user's open
        Failed,   // the system refused with `error`
    };
    Kind kind;
    int fd = -1;
    DWORD error = ERROR_SUCCESS;
};

Found failed(int systemError) { return {Found::Failed, -1, errorOf(systemError)}; }

// A temporary name for a new lock file `name`: the name, a dot and random
// letters and digits.
std::string temporaryName(const std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string out = name + ".";
    for (int i = 0; i < kTemporaryNameLetters; ++i) out += kLetters[random() % (sizeof kLetters - 1)];
    return out;
}

// Makes the lock file `name` with its final mode and this user's lock on it
// before the name leads to it, so that no other account ever finds it closed
// to its open, nor free before its maker holds it: it is made and locked
// under a temporary name, opened to all, and then linked to its own name.
// Changed when another's file took the name first.
Found makeLockFile(int folder, const std::string& name)
{
    std::string temporary;
    UniqueFd fd;
    for (int draw = 0; draw < kTemporaryNameDraws && !fd; ++draw) {
        temporary = temporaryName(name);
        fd = UniqueFd(::openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) return failed(errno);
    }
    if (!fd) return failed(EEXIST);
    // Locked before others may open it, and opened to them before it is named.
    const bool ready = setLock(fd.get(), F_WRLCK, false) && ::fchmod(fd.get(), kFileMode) == 0;
    const bool linked = ready && ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0;
    const int linkError = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    if (linked) return {Found::Made, fd.release()};
    // The lock goes with the descriptor, which nothing else shares yet.
    return ready && linkError == EEXIST ? Found{Found::Changed} : failed(linkError);
}

// Opens the name's file, or makes it when there is none. An existing file is
// opened without O_CREAT, since a sticky folder refuses that for another
// account's file; a symbolic link or anything but a plain file is refused.
Found openLockFile(int folder, const std::string& name)
{
    UniqueFd fd;
    while (!(fd = UniqueFd(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK))) &&
           errno == EINTR) {}
    if (!fd) {
        if (errno == ENOENT) return makeLockFile(folder, name);
        return errno == EACCES ? Found{Found::Barred} : failed(errno);
    }
    struct stat st{};
    if (fstat(fd.get(), &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) return failed(EACCES);
    return {Found::Opened, fd.release()};
}

DWORD lockFailed()
{
    SetLastError(errorOf(errno));
    return WAIT_FAILED;
}

// Takes the lock on `fd` within `milliseconds`; WAIT_FAILED with the last
// error set.
DWORD take(int fd, DWORD milliseconds)
{
    if (milliseconds == INFINITE) return setLock(fd, F_WRLCK, true) ? WAIT_OBJECT_0 : lockFailed();
    const DWORD start = GetTickCount();
    for (;;) {
        if (setLock(fd, F_WRLCK, false)) return WAIT_OBJECT_0;
        if (errno != EAGAIN && errno != EACCES) return lockFailed();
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

bool ownedByRootOrThisUser(const struct stat& st) { return st.st_uid == 0 || OwnedByThisUser(st); }

Standing standingOf(int folder, const std::string& name, int fd)
{
    struct stat held{};
    if (!namesFile(folder, name, fd, &held)) return Standing::Replaced;
    return ownedByRootOrThisUser(held) ? Standing::Held : Standing::Foreign;
}

// Whether the name leads to a file that another account owns.
bool strangersFile(int folder, const std::string& name)
{
    struct stat st{};
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !ownedByRootOrThisUser(st);
}

// Counts a look at another account's lock file that this user may not
// remove, and waits a poll step for the next: its owner may have made it and
// be about to take its lock. False, with the last error ERROR_INVALID_OWNER,
// at the last look, which refuses it.
bool lookAgain(int* looks)
{
    if (++*looks == kForeignFileLooks) {
        SetLastError(ERROR_INVALID_OWNER);
        return false;
    }
    Sleep(kPollMilliseconds);
    return true;
}

// The lock file `name` opened (or made), its descriptor listed for a fork.
Found openListed(int folder, const std::string& name)
{
    LockDescriptors& d = descriptors();
    // Opened (and made) under the lock, so that no fork copies it unlisted.
    std::lock_guard lock(d.mutex);
    const Found found = openLockFile(folder, name);
    if (found.fd >= 0) d.open.insert(found.fd);
    return found;
}

// Closes a listed descriptor, unlocking it first when `locked`.
void closeListed(int fd, bool locked)
{
    LockDescriptors& d = descriptors();
    std::lock_guard lock(d.mutex);
    d.open.erase(fd);
    // Unlocked before the close: a description that something else still
    // shares would otherwise keep the lock.
    if (locked) setLock(fd, F_UNLCK, false);
    ::close(fd);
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
    // Whether the wait's time has run out, for a look that found the name's
    // file changing under it: one more look is due only within the time.
    const auto runOut = [&] { return milliseconds != INFINITE && TicksBetween(start, GetTickCount()) > milliseconds; };
    int foreignLooks = 0;
    for (;;) {
        const DWORD waited = TicksBetween(start, GetTickCount());
        const DWORD left = milliseconds == INFINITE ? INFINITE : milliseconds - std::min(milliseconds, waited);
        const Found found = openListed(folder_.get(), fileName_);
        switch (found.kind) {
        case Found::Failed:
            SetLastError(found.error);
            return WAIT_FAILED;
        case Found::Changed:
            if (runOut()) return WAIT_TIMEOUT;
            continue;
        case Found::Barred:
            // Closed to this user, who cannot tell whether it is held, so it
            // is never removed: another account's is refused as a free one
            // is; root's or this user's own is taken to be still in the
            // making, by a maker that opens it to all only after it made it.
            if (strangersFile(folder_.get(), fileName_)) {
                if (!lookAgain(&foreignLooks)) return WAIT_FAILED;
            } else {
                if (runOut()) return WAIT_TIMEOUT;
                Sleep(std::min(kPollMilliseconds, left));
            }
            continue;
        case Found::Opened: {
            const DWORD result = take(found.fd, left);
            if (result == WAIT_OBJECT_0) break;
            closeListed(found.fd, false);
            return result;
        }
        case Found::Made:
            break;
        }
        switch (standingOf(folder_.get(), fileName_, found.fd)) {
        case Standing::Held: {
            std::lock_guard lock(descriptors().mutex);
            descriptors().held[this] = found.fd;
            return WAIT_OBJECT_0;
        }
        case Standing::Replaced:
            // Its holder let it go (and removed it), or another took its name.
            closeListed(found.fd, true);
            if (runOut()) return WAIT_TIMEOUT;
            break;
        case Standing::Foreign: {
            // A free file of another account, which its owner could remove
            // under a holder. Where this user may remove it (root, the
            // folder's owner) it gives way to one of this user's own.
            const bool removed = ::unlinkat(folder_.get(), fileName_.c_str(), 0) == 0;
            closeListed(found.fd, true);
            if (!removed && !lookAgain(&foreignLooks)) return WAIT_FAILED;
            break;
        }
        }
    }
}

DWORD MachineLock::CheckFolder()
{
    UniqueFd folder(::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder ? checkFolder(folder.get()) : ERROR_ACCESS_DENIED;
}

DWORD MachineLock::CheckFile(std::string_view name, struct stat* found)
{
    const std::string fileName = FileName(name);
    UniqueFd folder(::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folderStat{};
    if (!folder || fstat(folder.get(), &folderStat) != 0 ||
        fstatat(folder.get(), fileName.c_str(), found, AT_SYMLINK_NOFOLLOW) != 0)
        return ERROR_SUCCESS;
    // Open and Wait take nothing else, whoever made it, and never remove it.
    if (!S_ISREG(found->st_mode)) return ERROR_ACCESS_DENIED;
    // Root and the folder's owner may remove another account's file, and do.
    if (ownedByRootOrThisUser(*found) || geteuid() == 0 || OwnedByThisUser(folderStat)) return ERROR_SUCCESS;
    UniqueFd fd(::openat(folder.get(), fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd && isHeld(fd.get())) return ERROR_SUCCESS;
    return ERROR_INVALID_OWNER;
}

std::filesystem::path MachineLock::FilePath(std::string_view name) { return Folder() / FileName(name); }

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
