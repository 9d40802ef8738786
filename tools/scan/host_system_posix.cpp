// The scan host on Linux: the arguments are argv's bytes, the module loader
// stands on dlopen, whose text says why a library did not load, the COM
// runtime of the process library needs no start, the device locks are files
// in a lock folder that may be unfit or hold a file that another account
// left, and each registry root is a file of the state folder.
#include "tools/scan/host_system.h"

#include <dlfcn.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/machine_lock.h"
#include "platform/win32_error.h"
#include "tools/scan/device_lock_name.h"

std::optional<std::vector<std::string>> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

HMODULE LoadServerLibrary(const std::filesystem::path& path, std::string* why)
{
    dlerror();  // what an earlier call left is no reason of this load
    const HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module) return module;
    const DWORD error = GetLastError();
    // The linker has the reason only when it could not load the file; a
    // refused attach has its number alone.
    const char* text = error == static_cast<DWORD>(ERROR_MOD_NOT_FOUND) ? dlerror() : nullptr;
    *why = text ? std::string(": ") + text : ": system error " + std::to_string(error);
    return nullptr;
}

ComApartment::ComApartment() : result_(S_OK) {}

ComApartment::~ComApartment() = default;

// The tool is the process's host, so the signal's disposition is its own to
// set; the driver's sockets never raise it.
void FailWritesToGoneReaders() { signal(SIGPIPE, SIG_IGN); }

bool MessagesGoToTerminal() { return isatty(STDERR_FILENO) != 0; }

namespace {

// The name of the account `uid`, or its number when it has none.
std::string AccountName(uid_t uid)
{
    // Room for the account's entry, grown while it does not fit.
    constexpr size_t kFirstRoom = 1024;
    constexpr size_t kMostRoom = 1 << 20;
    for (size_t room = kFirstRoom; room <= kMostRoom; room *= 2) {
        std::vector<char> text(room);
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(uid, &entry, text.data(), text.size(), &found);
        if (rc == 0 && found) return found->pw_name;
        if (rc != ERANGE) break;
    }
    return std::to_string(uid);
}

// What the messages call a file of the type in `mode`, which is no plain file.
const char* FileTypeName(mode_t mode)
{
    struct Type {
        mode_t type;
        const char* name;
    };
    static constexpr Type kTypes[] = {
        {S_IFDIR, "a folder"},           {S_IFIFO, "a FIFO"},           {S_IFLNK, "a symbolic link"},
        {S_IFSOCK, "a socket"},          {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"},
    };
    for (const Type& t : kTypes)
        if ((mode & S_IFMT) == t.type) return t.name;
    return "a file of an unknown type";
}

}  // namespace

bool ExplainRefusedLock(const std::string& device)
{
    const DWORD folderProblem = MachineLock::CheckFolder();
    if (folderProblem != ERROR_SUCCESS) {
        std::cerr << "scan: the lock folder " << MachineLock::Folder().string()
                  << (folderProblem == static_cast<DWORD>(ERROR_INVALID_OWNER)
                          ? " belongs to another user, who could remove a held lock; it is refused\n"
                          : " is not a folder in which only each lock's owner can remove it; it is refused\n");
        return true;
    }
    // The driver's default device has a name that only the driver knows.
    if (device.empty()) return false;
    const std::string lock = DeviceLockName(device);
    struct stat found{};
    const DWORD problem = MachineLock::CheckFile(lock, &found);
    const std::string file = MachineLock::FilePath(lock).string();
    if (problem == static_cast<DWORD>(ERROR_ACCESS_DENIED)) {
        std::cerr << "scan: the device's lock file " << file << " is " << FileTypeName(found.st_mode)
                  << ", not a plain file; it is refused until it is removed\n";
        return true;
    }
    if (problem != static_cast<DWORD>(ERROR_INVALID_OWNER)) return false;
    std::cerr << "scan: the device's lock file " << file << " was made by another user (" << AccountName(found.st_uid)
              << "), and only that user or root can remove it; it is refused until then\n";
    return true;
}

std::string RegistryRootPlace(HKEY root) { return RegistryRootFile(root).string(); }
