// Lock files locked with LockFileEx: the system drops the lock when the
// holder exits, however it exits. Under Wine the files are the Linux suites'
// own, so a Wine and a Linux test never take one address at once.
#include <winsock2.h>
#include <windows.h>

#include <stdexcept>

#include "tests/support/loopback_address.h"
#include "tests/support/loopback_lock.h"

namespace qv::test {
namespace {

// The socket library, started for the process's probes.
struct SocketLibrary {
    SocketLibrary() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketLibrary() { WSACleanup(); }
};

}  // namespace

bool LoopbackAddress::PortFree(const std::string& address, uint16_t port) {
    static SocketLibrary library;
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe == INVALID_SOCKET) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = inet_addr(address.c_str());
    const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    closesocket(probe);
    return free;
}

// The Linux suites' folder, which Wine shows on its drive of the Unix root.
// Its owner's id is the build's: a Wine prefix serves only its own user.
std::string LockFolder() {
    const std::string folder = "Z:" QV_TEST_ADDRESS_DIR "-" QV_TEST_USER_ID;
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot make the folder " + folder);
    return folder;
}

// The first octet is the lock: Wine takes it as a lock of the Unix file,
// which the Linux suites' whole-file lock meets.
intptr_t TryLock(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED first{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first))
        return reinterpret_cast<intptr_t>(file);
    CloseHandle(file);
    return -1;
}

// Closing the file drops its lock.
void Unlock(intptr_t lock) { CloseHandle(reinterpret_cast<HANDLE>(lock)); }

}  // namespace qv::test
