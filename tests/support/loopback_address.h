// A loopback address of its own for one test: 127.0.0.N, held through a lock
// file per address in a private folder of the user's, shared by every build
// tree, so that tests run in parallel never meet on the fixed root-reference
// port.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/support_limits.h"

namespace qv::test {

class LoopbackAddress {
public:
    // Takes the first address whose lock file nobody holds (a Linux or a Wine
    // test) and whose root port is free. Throws std::runtime_error when every
    // address is taken or the lock folder cannot be made.
    LoopbackAddress() : LoopbackAddress(kFirstLoopbackHost) {}
    // The same, looking from `firstHost` on (and wrapping round), so that a
    // test whose address was taken moves away from where every allocator
    // looks first.
    explicit LoopbackAddress(int firstHost);
    // The host number of a "127.0.0.N" text; 0 for anything else.
    static int HostOf(const std::string& text);
    // Whether nobody listens on (or otherwise holds) address:port, tried the
    // way the emulator binds it.
    static bool PortFree(const std::string& address, uint16_t port);
    // Releases the lock; the address may go to the next test at once.
    ~LoopbackAddress();

    LoopbackAddress(LoopbackAddress&& other) noexcept;
    LoopbackAddress& operator=(LoopbackAddress&& other) noexcept;
    LoopbackAddress(const LoopbackAddress&) = delete;
    LoopbackAddress& operator=(const LoopbackAddress&) = delete;

    // Dotted text, "127.0.0.N".
    const std::string& text() const { return text_; }
    // The lock file that holds this address (tests check its lock).
    const std::string& lockPath() const { return lockPath_; }

private:
    // The open lock file (a descriptor, or a handle on Windows); -1 for none.
    intptr_t lock_ = -1;
    std::string text_;
    std::string lockPath_;
};

}  // namespace qv::test
