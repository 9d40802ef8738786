// Lock files taken with open-file-description locks: the kernel drops the
// lock when the holder exits, however it exits, and they are the locks the
// Windows suites take on the same files under Wine (which locks a file's
// range with fcntl), so a Linux and a Wine test never share an address. Each
// user has a lock folder of its own; where two users' tests meet on an
// address, the emulator moves on to the next one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;  // from 0 to the end, however long the file grows
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return fd;
    ::close(fd);
    return -1;
}

void Unlock(intptr_t lock) { ::close(static_cast<int>(lock)); }

}  // namespace qv::test
