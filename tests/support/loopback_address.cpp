// Lock files named after the host number, held while the address is in use;
// the system drops a lock when its holder dies, so a crashed test never
// keeps an address. Locking and the port probe are the system's own
// (loopback_address_posix.cpp, loopback_address_windows.cpp).
#include "tests/support/loopback_address.h"

#include <stdexcept>
#include <utility>

#include "tests/support/loopback_lock.h"
#include "tests/support/support_limits.h"

namespace qv::test {

LoopbackAddress::LoopbackAddress(int firstHost) {
    const std::string folder = LockFolder();
    const int hosts = kLastLoopbackHost - kFirstLoopbackHost + 1;
    const int start = firstHost >= kFirstLoopbackHost && firstHost <= kLastLoopbackHost ? firstHost : kFirstLoopbackHost;
    for (int step = 0; step < hosts; ++step) {
        const int host = kFirstLoopbackHost + (start - kFirstLoopbackHost + step) % hosts;
        std::string path = folder + "/127.0.0." + std::to_string(host);
        const intptr_t lock = TryLock(path);
        if (lock == -1) continue;
        std::string text = "127.0.0." + std::to_string(host);
        if (PortFree(text, kRootPort)) {
            lock_ = lock;
            text_ = std::move(text);
            lockPath_ = std::move(path);
            return;
        }
        Unlock(lock);  // an address whose port is busy is left to its holder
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
    if (lock_ != -1) Unlock(lock_);
}

LoopbackAddress::LoopbackAddress(LoopbackAddress&& other) noexcept
    : lock_(std::exchange(other.lock_, -1)),
      text_(std::move(other.text_)),
      lockPath_(std::move(other.lockPath_)) {}

LoopbackAddress& LoopbackAddress::operator=(LoopbackAddress&& other) noexcept {
    if (this != &other) {
        if (lock_ != -1) Unlock(lock_);
        lock_ = std::exchange(other.lock_, -1);
        text_ = std::move(other.text_);
        lockPath_ = std::move(other.lockPath_);
    }
    return *this;
}

}  // namespace qv::test
