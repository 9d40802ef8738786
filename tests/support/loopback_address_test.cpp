/*
 * Takes addresses from the loopback pool and checks their lock files from outside: Lockable opens
 * a held address's file afresh and tries the lock that the address should be keeping. The tests
 * follow that lock through holding, moving and destruction, then check the search from a given
 * host and the owner and mode of the lock folder.
 */
#include "tests/support/loopback_address.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv::test {
namespace {

// Whether another open of the lock file could take its lock now.
bool Lockable(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // The lock belongs to the open file, not the process, so this second open conflicts with a
    // lock held by the same test program.
    bool free = ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
    ::close(fd);
    return free;
}

TEST(LoopbackAddressTest, HeldAddressesDifferAndAreLockedWhileHeld) {
    LoopbackAddress a;
    LoopbackAddress b;
    EXPECT_NE(a.text(), b.text());
    EXPECT_EQ(a.text().rfind("127.0.0.", 0), 0u);
    EXPECT_FALSE(Lockable(a.lockPath()));
    EXPECT_FALSE(Lockable(b.lockPath()));
}

TEST(LoopbackAddressTest, ReleasedOnDestructionAndKeptByTheMovedToObject) {
    std::string path;
    {
        LoopbackAddress a;
        path = a.lockPath();
        // From here the lock must live in `moved` alone; both objects are destroyed at the closing
        // brace.
        LoopbackAddress moved(std::move(a));
        EXPECT_EQ(moved.lockPath(), path);
        EXPECT_FALSE(Lockable(path));
    }
    EXPECT_TRUE(Lockable(path));
}

TEST(LoopbackAddressTest, LooksFromTheHostItIsGivenAndWrapsRound) {
    LoopbackAddress later(200);
    EXPECT_GE(LoopbackAddress::HostOf(later.text()), 200);
    LoopbackAddress last(kLastLoopbackHost);  // held or not, some address comes
    EXPECT_NE(LoopbackAddress::HostOf(last.text()), 0);
    // No digits, a non-digit, another network and too many digits all give 0, which no held
    // address may have.
    for (const char* text : {"127.0.0.", "127.0.0.x", "10.0.0.1", "127.0.0.1234"})
        EXPECT_EQ(LoopbackAddress::HostOf(text), 0) << text;
}

TEST(LoopbackAddressTest, LockFolderIsTheUsersOwnAndPrivate) {
    LoopbackAddress a;
    const std::filesystem::path folder = std::filesystem::path(a.lockPath()).parent_path();
    EXPECT_NE(folder.filename().string().find(std::to_string(::geteuid())), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace qv::test
