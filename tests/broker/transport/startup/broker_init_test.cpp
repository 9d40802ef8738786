#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "broker/transport/startup/broker_init.h"
#include "broker/transport/startup/core_module.h"
#include "broker/transport/startup/orb_domain.h"
#include "broker/transport/startup/orb_instance_id.h"
#include "broker/transport/tcp/iiop_profile.h"

namespace {

bool tcpProfilesReadable()
{
    const unsigned char body[] = {1, 1, 0, 0, 1, 0, 0, 0, 'h', 0, 1, 0, 0, 0, 0, 0};
    const _IOP_OctetSeq octets(sizeof body, const_cast<unsigned char*>(body), 1);
    _IOP_Profile p = _IOP_Profile::create(kIiopProfileTag, octets);
    return _IIOP_Profile::narrow(p) != nullptr;
}

using InterruptHandler = void (*)(int);

// The runtime answers the current handler only by replacing it.
InterruptHandler currentInterruptHandler()
{
    const InterruptHandler current = std::signal(SIGINT, SIG_DFL);
    std::signal(SIGINT, current);
    return current;
}

extern "C" void hostInterruptHandler(int) {}

// The broker's starts and shutdowns are counted per process, so its whole
// life is one test in a binary of its own.
TEST(BrokerLifecycle, StartsOnceRunsItsModulesAndShutsDownOnTheLastLeave)
{
    EXPECT_FALSE(tcpProfilesReadable());
    EXPECT_LT(coreErrorModuleId(), 0);
    ASSERT_EQ(currentInterruptHandler(), SIG_DFL);

    std::string args[] = {"prog", "-DZR_DOMAIN=lab", "keep"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data()};
    int argc = 3;
    EXPECT_EQ(_QVL_ORB::init(&argc, argv, _Nembro_String("orb-7")), 1);
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "keep");
    EXPECT_GE(coreErrorModuleId(), 0);
    EXPECT_TRUE(tcpProfilesReadable());
    EXPECT_STREQ(getOrbInstanceId().c_str(), "orb-7");
    EXPECT_STREQ(getOrbDomain().c_str(), "lab");
    EXPECT_NE(currentInterruptHandler(), SIG_DFL) << "the broker's own";

    // A second start only counts, and reads no options.
    std::string again[] = {"prog", "-DZR_DOMAIN=other"};
    char* argv2[] = {again[0].data(), again[1].data()};
    int argc2 = 2;
    EXPECT_EQ(startNembroOrb(&argc2, argv2), 1);
    EXPECT_EQ(argc2, 2);
    EXPECT_EQ(_QVL_ORB::start_count(), 2);

    ::testing::internal::CaptureStderr();
    _QVL_ORB::shutdown();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(tcpProfilesReadable());

    ::testing::internal::CaptureStderr();
    _QVL_ORB::shutdown();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "table = 0\n");
    EXPECT_FALSE(tcpProfilesReadable());
    EXPECT_EQ(currentInterruptHandler(), SIG_DFL) << "the one it found";

    // A start after a shutdown starts the broker afresh; a handler that the
    // host set meanwhile outlives it.
    EXPECT_EQ(startNembroOrb(nullptr, nullptr), 1);
    EXPECT_TRUE(tcpProfilesReadable());
    EXPECT_NE(currentInterruptHandler(), SIG_DFL);
    std::signal(SIGINT, hostInterruptHandler);
    ::testing::internal::CaptureStderr();
    _QVL_ORB::shutdown();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "table = 0\n");
    EXPECT_FALSE(tcpProfilesReadable());
    EXPECT_EQ(currentInterruptHandler(), hostInterruptHandler);
    std::signal(SIGINT, SIG_DFL);

    // An unmatched shutdown only lowers the count.
    _QVL_ORB::shutdown();
    EXPECT_EQ(_QVL_ORB::start_count(), -1);
}

TEST(BrokerIds, EachNewUuidTextIsFullLengthAndDistinct)
{
    const _Nembro_String first = newOrbUuidString();
    EXPECT_EQ(first.length(), 36u);
    EXPECT_NE(first, newOrbUuidString());
}

} // namespace
