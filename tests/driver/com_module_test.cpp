#include "driver/com_module.h"

#include <gtest/gtest.h>

#include <thread>

#include "broker/transport/startup/broker_init.h"

namespace {

TEST(ComModule, TheBrokerStartsOnceAndOnlyAStartedOneIsShutDown)
{
    ASSERT_EQ(_QVL_ORB::start_count(), 0);
    std::thread first(StartBrokerOnce);
    std::thread second(StartBrokerOnce);
    first.join();
    second.join();
    StartBrokerOnce();
    EXPECT_EQ(_QVL_ORB::start_count(), 1) << "two first objects on two threads, and a later one";
    ShutDownStartedBroker();
    EXPECT_EQ(_QVL_ORB::start_count(), 0);
    ShutDownStartedBroker();
    EXPECT_EQ(_QVL_ORB::start_count(), 0) << "an unload without a start stops nothing";
}

}  // namespace
