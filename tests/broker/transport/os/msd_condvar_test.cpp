#include "broker/transport/os/msd_condvar.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/debug_sink.h"
#include "platform/wait_result.h"

namespace {

class MSD_CondVarTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mutex.create(), QVOS_OK); }
    MSD_Mutex mutex;
    MSD_CondVar condition;
};

TEST_F(MSD_CondVarTest, SignalBeforeTheWaitIsKept)
{
    EXPECT_EQ(condition.signal(), 0);
    MSD_MutexGuard guard(&mutex);
    EXPECT_EQ(condition.wait(mutex, 0), TRUE);
    EXPECT_EQ(condition.wait(mutex, 0), FALSE) << "one signal wakes one wait";
}

TEST_F(MSD_CondVarTest, TimeOutAnswersFalseAndSaysSo)
{
    DebugSinkCapture capture;
    MSD_MutexGuard guard(&mutex);
    EXPECT_EQ(condition.wait(mutex, 1), FALSE);
    EXPECT_EQ(capture.text(), "*** MSD_CondVar::wait() returns FALSE\n");
}

TEST_F(MSD_CondVarTest, WaitReleasesTheMutexAndTakesItBack)
{
    MSD_MutexGuard guard(&mutex);
    // The signaller needs the mutex: it can only get it while the wait has let go.
    std::thread signaller([this] {
        MSD_MutexGuard inner(&mutex);
        condition.signal();
    });
    EXPECT_EQ(condition.wait(mutex, INFINITE), TRUE);
    signaller.join();
    // Held again: another thread cannot release it, this one can.
    int foreignUnlock = 0;
    std::thread([&] { foreignUnlock = mutex.unlock(); }).join();
    EXPECT_EQ(foreignUnlock, 1);
}

TEST(MSD_CondVar, WokenWaiterMayDestroyItAtOnce)
{
    // The usual completion pattern: the waiter owns the condition variable
    // and frees it as soon as it is woken.
    for (int round = 0; round < 200; ++round) {
        auto mutex = std::make_unique<MSD_Mutex>();
        auto condition = std::make_unique<MSD_CondVar>();
        ASSERT_EQ(mutex->create(), QVOS_OK);
        MSD_CondVar* shared = condition.get();
        std::thread signaller([shared] { shared->signal(); });
        {
            MSD_MutexGuard guard(mutex.get());
            ASSERT_EQ(condition->wait(*mutex, INFINITE), TRUE);
        }
        condition.reset();
        signaller.join();
    }
}

}  // namespace
