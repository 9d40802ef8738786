// The log file's cross-process lock on Windows: the semaphore named after the
// log's path, in the logon session's namespace, that one process at a time
// holds.
#include "diag/lockable_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/self_child_process_windows.h"

namespace {

constexpr DWORD kChildEndMs = 30000;
constexpr DWORD kHeldWaitMs = 50;

// A log path of this test process's own: test processes run side by side.
std::string LogPath() { return "C:\\logs\\scan" + std::to_string(GetCurrentProcessId()) + ".log"; }

int LockFromAnotherProcess(const std::string& path)
{
    CLockableResource lock(path.c_str());
    return lock.Lock(kHeldWaitMs) ? 0 : 1;
}

TEST(LockableResourceWindows, TheSemaphoreIsNamedAfterThePathWithoutBackslashesAndColons)
{
    CLockableResource lock(LogPath().c_str());
    const std::string name = "Clogsscan" + std::to_string(GetCurrentProcessId()) + ".log";
    HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_TRUE(semaphore) << name;
    if (semaphore) CloseHandle(semaphore);

    EXPECT_FALSE(lock.Unlock()) << "not held";
    ASSERT_TRUE(lock.Lock(0));
    EXPECT_FALSE(CLockableResource(LogPath().c_str()).Lock(0)) << "one holder at a time";
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.Unlock()) << "released already";
    CLockableResource unnamed("");
    EXPECT_FALSE(unnamed.Lock(0));
}

TEST(LockableResourceWindows, AnotherProcessWaitsOutItsTimeOutWhileTheFileIsHeld)
{
    CLockableResource lock(LogPath().c_str());
    ASSERT_TRUE(lock.Lock(0));
    EXPECT_EQ(RunSelfChild("lock-log", LogPath(), kChildEndMs), 1);
    ASSERT_TRUE(lock.Unlock());
    EXPECT_EQ(RunSelfChild("lock-log", LogPath(), kChildEndMs), 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto code = RunChildRole(argc, argv, {{"lock-log", LockFromAnotherProcess}})) return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
