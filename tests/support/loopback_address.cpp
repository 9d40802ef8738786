// Lock files named after the host number, taken with flock: the kernel drops
// the lock when the holder exits, however it exits. Each user has a lock
// folder of its own; where two users' tests meet on an address, the
// emulator moves on to the next one.
#include "tests/support/loopback_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "platform/private_folder.h"
#include "tests/support/support_limits.h"

namespace qv::test {
namespace {

// Whether nobody listens on (or otherwise holds) address:port, tried the way
// the emulator binds it.
bool RootPortFree(const std::string& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kRootPort);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return free;
}

// The lock folder of the calling user: a folder that another user made first
// would be one this user could not lock in, or one that user could fill.
std::string LockFolder() {
    std::string folder = std::string(QV_TEST_ADDRESS_DIR) + "-" + std::to_string(::geteuid());
    if (!EnsurePrivateFolder(folder)) throw std::runtime_error("cannot make the private folder " + folder);
    return folder;
}

}  // namespace

LoopbackAddress::LoopbackAddress(int firstHost) {
    const std::string folder = LockFolder();
    const int hosts = kLastLoopbackHost - kFirstLoopbackHost + 1;
    const int start = firstHost >= kFirstLoopbackHost && firstHost <= kLastLoopbackHost ? firstHost : kFirstLoopbackHost;
    for (int step = 0; step < hosts; ++step) {
        const int host = kFirstLoopbackHost + (start - kFirstLoopbackHost + step) % hosts;
        std::string path = folder + "/127.0.0." + std::to_string(host);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        std::string text = "127.0.0." + std::to_string(host);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && RootPortFree(text)) {
            lockFd_ = fd;
            text_ = std::move(text);
            lockPath_ = std::move(path);
            return;
        }
        ::close(fd);  // also drops a lock taken on an address whose port is busy
    }
    throw std::runtime_error("no free loopback address under " + folder);
}

int LoopbackAddress::HostOf(const std::string& text) {
    const std::string prefix = "127.0.0.";
    if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size() || text.size() > prefix.size() + 3) return 0;
    int host = 0;
    for (char c : text.substr(prefix.size())) {
        if (c < '0' || c > '9') return 0;
        host = host * 10 + (c - '0');
    }
    return host;
}

LoopbackAddress::~LoopbackAddress() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

LoopbackAddress::LoopbackAddress(LoopbackAddress&& other) noexcept
    : lockFd_(std::exchange(other.lockFd_, -1)),
      text_(std::move(other.text_)),
      lockPath_(std::move(other.lockPath_)) {}

LoopbackAddress& LoopbackAddress::operator=(LoopbackAddress&& other) noexcept {
    if (this != &other) {
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = std::exchange(other.lockFd_, -1);
        text_ = std::move(other.text_);
        lockPath_ = std::move(other.lockPath_);
    }
    return *this;
}

}  // namespace qv::test
