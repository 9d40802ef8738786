// Lock files taken with flock: the kernel drops the lock when the holder
// exits, however it exits. Each user has a lock folder of its own; where two
// users' tests meet on an address, the emulator moves on to the next one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/private_folder.h"
#include "tests/support/loopback_address.h"
#include "tests/support/loopback_lock.h"

namespace qv::test {

bool LoopbackAddress::PortFree(const std::string& address, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return free;
}

// A folder that another user made first would be one this user could not
// lock in, or one that user could fill.
std::string LockFolder() {
    std::string folder = std::string(QV_TEST_ADDRESS_DIR) + "-" + std::to_string(::geteuid());
    if (!EnsurePrivateFolder(folder)) throw std::runtime_error("cannot make the private folder " + folder);
    return folder;
}

intptr_t TryLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

void Unlock(intptr_t lock) { ::close(static_cast<int>(lock)); }

}  // namespace qv::test
