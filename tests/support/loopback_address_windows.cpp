// Lock files held open without sharing: the system closes them when the
// holder exits, however it exits. Under Wine these locks are not the Linux
// suites' (flock), so the two never share a folder; where they meet on an
// address, the port probe or the emulator's move to the next one settles it.
#include <winsock2.h>
#include <windows.h>

#include <stdexcept>

#include "tests/support/loopback_address.h"
#include "tests/support/loopback_lock.h"
#include "tests/support/test_environment.h"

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

std::string LockFolder() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "qvaio-test-addresses";
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) throw std::runtime_error("cannot make the folder " + folder.string());
    return folder.string();
}

intptr_t TryLock(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

void Unlock(intptr_t lock) { CloseHandle(reinterpret_cast<HANDLE>(lock)); }

}  // namespace qv::test
