#include "driver/com_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "broker/transport/startup/broker_init.h"

namespace {

TEST(ComModule, TheBrokerStartsOnceAndTheLastReleaseOfTheModuleShutsItDown)
{
    ASSERT_EQ(ModuleLockCount(), 0);
    ASSERT_EQ(_QVL_ORB::start_count(), 0);
    ModuleLock();
    std::thread first(StartBrokerOnce);
    std::thread second(StartBrokerOnce);
    first.join();
    second.join();
    StartBrokerOnce();
    EXPECT_EQ(_QVL_ORB::start_count(), 1) << "two first objects on two threads, and a later one";
    ModuleLock();
    ModuleUnlock();
    EXPECT_EQ(_QVL_ORB::start_count(), 1) << "a lock is left";
    ModuleUnlock();
    EXPECT_EQ(_QVL_ORB::start_count(), 0);

    ModuleLock();
    StartBrokerOnce();
    EXPECT_EQ(_QVL_ORB::start_count(), 1) << "the next object starts it again";
    ModuleUnlock();
    EXPECT_EQ(_QVL_ORB::start_count(), 0);
    ModuleLock();
    ModuleUnlock();
    EXPECT_EQ(_QVL_ORB::start_count(), 0) << "a release without a start stops nothing";
}

// The host's other thread asks whether it may unload while the last release
// shuts the broker down; a yes must come only once that release has
// returned, or the host unmaps the code it runs. Each round races the two
// threads once.
TEST(ComModule, TheModuleCanUnloadOnlyOnceTheLastReleasesShutdownHasReturned)
{
    constexpr int kRounds = 200;
    constexpr auto kPollBound = std::chrono::seconds(10);
    int earlyAnswers = 0;
    for (int round = 0; round < kRounds; ++round) {
        ModuleLock();
        StartBrokerOnce();
        ASSERT_FALSE(ModuleCanUnload()) << "an object is alive";
        std::atomic<bool> polling{false};
        bool answered = false;
        const auto deadline = std::chrono::steady_clock::now() + kPollBound;
        std::thread host([&] {
            polling = true;
            while (std::chrono::steady_clock::now() < deadline) {
                if (!ModuleCanUnload()) continue;
                // What the host would unmap next is still running.
                if (BrokerStarted()) ++earlyAnswers;
                answered = true;
                return;
            }
        });
        while (!polling && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        {
            // As the object's last release, its outermost frame in the library.
            const ModuleCallUnderway underway;
            ModuleUnlock();
        }
        host.join();
        ASSERT_TRUE(answered) << "round " << round << ": the module never became unloadable";
        ASSERT_EQ(_QVL_ORB::start_count(), 0);
    }
    EXPECT_EQ(earlyAnswers, 0) << "of " << kRounds << " rounds";
}

TEST(ComModule, AServerUnlockWithoutALockTakesNoOtherCount)
{
    ASSERT_EQ(ModuleLockCount(), 0);
    ServerLock(false);
    EXPECT_EQ(ModuleLockCount(), 0);
    ModuleLock();  // an object
    ServerLock(true);
    ServerLock(false);
    ServerLock(false);
    EXPECT_EQ(ModuleLockCount(), 1) << "the object's lock stays";
    ModuleUnlock();
    EXPECT_EQ(ModuleLockCount(), 0);
}

}  // namespace
