#include "driver/com_module.h"

#include <gtest/gtest.h>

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
