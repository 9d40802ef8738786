/*
 * Exercises the recursive, owner-checked mutex calls and the MSD_Mutex class with its guard. The
 * C-style calls take the address of a handle, because close writes null back through it, and
 * several tests get theirs from a small fixture that creates on entry and closes on exit. An
 * MSD_Mutex holds nothing until create() is called. Helper threads are joined before any result of
 * theirs is checked, so the checks never race with the work.
 */
#include "broker/transport/os/os_mutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A made mutex, closed at the end of the test.
struct MadeMutex {
    MadeMutex() { EXPECT_EQ(qvOSMutexCreate(&handle, 0), QVOS_OK); }
    ~MadeMutex() { qvOSMutexClose(&handle); }
    qvOSMutexHandle handle = nullptr;
};

TEST(qvOSMutex, NullArgumentsAreRefused)
{
    // A null pointer and a pointer to a null handle are different mistakes that get the same
    // answer.
    qvOSMutexHandle none = nullptr;
    EXPECT_EQ(qvOSMutexCreate(nullptr, 0), QVOS_E_NULL_POINTER);
    EXPECT_EQ(qvOSMutexClose(nullptr), QVOS_E_NULL_POINTER);
    EXPECT_EQ(qvOSMutexClose(&none), QVOS_E_NULL_POINTER);
    EXPECT_EQ(qvOSMutexWait(&none), QVOS_E_NULL_POINTER);
    EXPECT_EQ(qvOSMutexRelease(&none), QVOS_E_NULL_POINTER);
}

TEST(qvOSMutex, CloseNullsTheHandleSoASecondCloseIsRefused)
{
    qvOSMutexHandle handle = nullptr;
    ASSERT_EQ(qvOSMutexCreate(&handle, 0), QVOS_OK);
    EXPECT_EQ(qvOSMutexClose(&handle), QVOS_OK);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(qvOSMutexClose(&handle), QVOS_E_NULL_POINTER);
}

TEST(qvOSMutex, OwnerTakesItAgainAndReleasesEachHold)
{
    MadeMutex m;
    EXPECT_EQ(qvOSMutexWait(&m.handle), QVOS_OK);
    EXPECT_EQ(qvOSMutexWait(&m.handle), QVOS_OK);
    EXPECT_EQ(qvOSMutexRelease(&m.handle), QVOS_OK);
    EXPECT_EQ(qvOSMutexRelease(&m.handle), QVOS_OK);
    // Two waits and two releases bring the holds back to zero, so a third has nothing to give up.
    EXPECT_EQ(qvOSMutexRelease(&m.handle), QVOS_E_FAILED) << "released more often than taken";
}

TEST(qvOSMutex, ReleaseByAnotherThreadIsRefused)
{
    MadeMutex m;
    ASSERT_EQ(qvOSMutexWait(&m.handle), QVOS_OK);
    // Preset to success, so the check below passes only if the thread really stored a refusal.
    qvOSStatus released = QVOS_OK;
    std::thread([&] { released = qvOSMutexRelease(&m.handle); }).join();
    EXPECT_EQ(released, QVOS_E_FAILED);
    // The refused release took nothing away: this thread still holds the mutex and can release it.
    EXPECT_EQ(qvOSMutexRelease(&m.handle), QVOS_OK);
}

TEST(qvOSMutex, HolderThatEndsLeavesItAbandonedAndStillUsable)
{
    MadeMutex m;
    // The join matters: the holder must have ended, still holding, before the next wait.
    std::thread([&] { EXPECT_EQ(qvOSMutexWait(&m.handle), QVOS_OK); }).join();
    // The abandoned answer still hands over ownership, which is why one release must follow it.
    EXPECT_EQ(qvOSMutexWait(&m.handle), QVOS_E_ABANDONED);
    EXPECT_EQ(qvOSMutexRelease(&m.handle), QVOS_OK);
    EXPECT_EQ(qvOSMutexWait(&m.handle), QVOS_OK);
    EXPECT_EQ(qvOSMutexRelease(&m.handle), QVOS_OK);
}

TEST(MSD_Mutex, WithoutAHolderLockAndUnlockDoNothing)
{
    MSD_Mutex m;
    EXPECT_FALSE(m.created());
    EXPECT_EQ(m.lock(), 0);
    EXPECT_EQ(m.unlock(), 0);
    MSD_MutexGuard nothingHeld(nullptr);
}

TEST(MSD_Mutex, ReportsAFailedUnlockAsOne)
{
    MSD_Mutex m;
    ASSERT_EQ(m.create(), QVOS_OK);
    // Nobody holds the mutex yet, so the release fails; the pair below shows that the failure
    // changed nothing.
    EXPECT_EQ(m.unlock(), 1);
    EXPECT_EQ(m.lock(), 0);
    EXPECT_EQ(m.unlock(), 0);
    m.destroy();
    EXPECT_FALSE(m.created());
}

TEST(MSD_MutexGuard, KeepsOtherThreadsOutOfTheSection)
{
    MSD_Mutex m;
    ASSERT_EQ(m.create(), QVOS_OK);
    int shared = 0;  // unguarded increments would race (the thread sanitizer build sees it)
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            MSD_MutexGuard guard(&m);
            ++shared;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(shared, 20000);
}

}  // namespace
