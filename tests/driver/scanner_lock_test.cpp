// The device lock on both systems; only the second process differs: a forked
// child here, this program run again on Windows.
#include "driver/scanner_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/machine_lock.h"
#include "platform/wait_result.h"

#ifdef _WIN32
#include "tests/support/self_child_process_windows.h"
#else
#include "tests/driver/driver_fixture.h"
#include "tests/support/child_process.h"
#endif

namespace {

#ifdef _WIN32
// Windows has one namespace for the semaphores of every test process that
// runs at once, so each process names its devices apart.
class ScannerLock : public ::testing::Test {
protected:
    // Repeated calls in one process give the same name, so two lock objects of one test can meet
    // on one device.
    static std::string Device(const char* name) { return name + std::to_string(GetCurrentProcessId()); }

    // The join comes before the return, so the call may capture locals by reference and its result
    // is complete when read. The result is held in a variable, so the call has to return something
    // other than void.
    template <typename Call>
    static auto OnOtherThread(Call call)
    {
        decltype(call()) result{};
        std::thread([&] { result = call(); }).join();
        return result;
    }
};
#else
// Each test has a lock folder of its own.
class ScannerLock : public DriverTest {
protected:
    static std::string Device(const char* name) { return name; }
};
#endif

constexpr LONG P = CScannerLock::kProcessLock;
constexpr LONG T = CScannerLock::kThreadLock;

TEST_F(ScannerLock, RequestsAgainstAHeldLock)
{
    struct Case {
        const char* name;
        LONG held;
        LONG requested;
        bool otherThread;
        BOOL granted;
        // A granted request nests on the first hold, 1 + 1 = 2; a refused one must leave the count
        // at 1.
        DWORD countAfter;
    };
    const Case cases[] = {
        {"process lock again, same thread", P, P, false, TRUE, 2},
        {"process lock again, other thread", P, P, true, TRUE, 2},
        {"thread lock again, same thread", T, T, false, TRUE, 2},
        {"thread lock, other thread waits out its time-out", T, T, true, FALSE, 1},
        {"thread lock over a process lock", P, T, false, FALSE, 1},
        {"process lock over a thread lock", T, P, false, FALSE, 1},
        {"process lock over a thread lock, other thread", T, P, true, FALSE, 1},
        {"lock type 2", P, 2, false, FALSE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one device name, so the destructor at the end of each pass has to free it
        // for the next row's first Lock.
        CScannerLock lock(("\\\\.\\" + Device("Usbscan7")).c_str());
        ASSERT_TRUE(lock.Lock(c.held, 0));
        auto request = [&] { return lock.Lock(c.requested, 0); };
        EXPECT_EQ(c.otherThread ? OnOtherThread(request) : request(), c.granted);
        EXPECT_EQ(lock.GetLockCount(), c.countAfter);
        EXPECT_TRUE(lock.IsLockedByCaller());
        const BOOL otherHolds = OnOtherThread([&] { return lock.IsLockedByCaller(); });
        // A process lock counts as held by the caller on another thread too, a thread lock only on
        // the thread that took it.
        EXPECT_EQ(otherHolds, c.held == P);
    }
}

TEST_F(ScannerLock, UnlockStepsDownAndOnlyTheOwnerMayUnlock)
{
    CScannerLock lock(Device("Usbscan7").c_str());
    EXPECT_FALSE(lock.Unlock()) << "a free lock";
    ASSERT_TRUE(lock.Lock(T, 0));
    ASSERT_TRUE(lock.Lock(T, 0));
    EXPECT_FALSE(OnOtherThread([&] { return lock.Unlock(); })) << "not the owning thread";
    // The refused unlock must not step the count down: two holds still need the two unlocks below.
    EXPECT_EQ(lock.GetLockCount(), 2u);
    EXPECT_TRUE(lock.Unlock());
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_FALSE(lock.IsLockedByCaller());
    EXPECT_TRUE(OnOtherThread([&] { return lock.Lock(T, 0); })) << "free again for every thread";
}

TEST_F(ScannerLock, NamesEndingAlikeShareTheMachineWideLock)
{
    // The part after the last backslash names the lock, so the folder "one" drops out and both
    // objects get the same name.
    CScannerLock first(("\\\\.\\one\\" + Device("Usbscan7")).c_str());
    CScannerLock second(Device("Usbscan7").c_str());
    EXPECT_EQ(first.Name(), "Global\\" + Device("Usbscan7")) << "the system's version asks for the global namespace";
    ASSERT_TRUE(first.Lock(P, 0));
    // Nesting is counted per object: a second CScannerLock is refused even in the process that
    // holds the first.
    EXPECT_FALSE(second.Lock(P, 0));
    first.Unlock();
    EXPECT_TRUE(second.Lock(P, 0));
}

TEST_F(ScannerLock, DestroyingAHeldLockReleasesItFromAnyThread)
{
    auto lock = std::make_unique<CScannerLock>(Device("Usbscan7").c_str());
    ASSERT_TRUE(lock->Lock(T, 0));
    // Held twice, so one destruction has to give up both holds before the last Lock, with its
    // time-out of 0, can succeed.
    ASSERT_TRUE(lock->Lock(T, 0));
    OnOtherThread([&] {
        lock.reset();
        return 0;
    });
    CScannerLock again(Device("Usbscan7").c_str());
    EXPECT_TRUE(again.Lock(P, 0));
}

#ifdef _WIN32
// The second process's attempt, as its exit code.
int LockFromAnotherProcess(const std::string& device)
{
    CScannerLock lock(device.c_str());
    // 0 stands for a granted lock, 1 for one still refused after 50 ms.
    return lock.Lock(P, 50) ? 0 : 1;
}

constexpr DWORD kChildEndMs = 30000;

TEST_F(ScannerLock, AnotherProcessWaitsOutItsTimeOutWhileTheDeviceIsHeld)
{
    CScannerLock lock(Device("Usbscan7").c_str());
    ASSERT_TRUE(lock.Lock(P, 0));
    // The name travels as an argument because Device in the child would add the child's own
    // process id and name another lock.
    EXPECT_EQ(RunSelfChild("lock-device", Device("Usbscan7"), kChildEndMs), 1) << "held by this process";
    ASSERT_TRUE(lock.Unlock());
    EXPECT_EQ(RunSelfChild("lock-device", Device("Usbscan7"), kChildEndMs), 0);
}
#else
TEST_F(ScannerLock, AnotherProcessHoldsTheDeviceUntilItDies)
{
    Signal locked;
    Signal release;
    ChildProcess holder([&] {
        CScannerLock lock("Usbscan7");
        if (!lock.Lock(P, 0)) return 1;
        locked.Raise();
        // Waits on a signal that this test never raises, so the child still holds the lock when
        // Kill ends it and the lock's destructor has no part in the release.
        release.Await();
        return 0;
    });
    ASSERT_TRUE(locked.Await());
    CScannerLock lock("Usbscan7");
    EXPECT_FALSE(lock.Lock(P, 50)) << "held by the other process";
    EXPECT_FALSE(lock.IsLocked());
    holder.Kill();
    EXPECT_TRUE(lock.Lock(P, 1000)) << "a killed holder lets go";
}
#endif

}  // namespace

#ifdef _WIN32
int main(int argc, char** argv)
{
    // A process started as a child plays its role and exits with that role's code here, before
    // GoogleTest can run the suite a second time.
    if (const auto code = RunChildRole(argc, argv, {{"lock-device", LockFromAnotherProcess}})) return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
#endif
