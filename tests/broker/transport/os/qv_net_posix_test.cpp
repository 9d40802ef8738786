// What the POSIX form of the sockets layer adds to the system's own
// behaviour: callers' message flags translated into the host's, and a reset
// that the peer's very next receive reports.
#include "broker/transport/os/qv_net.h"

#include <gtest/gtest.h>

#include "loopback_peer.h"

namespace {

using loopback::Pair;

TEST(qvNetPosix, FlagsWithoutAHostCounterpartAreRefusedNotPassedOn)
{
    // 0x100 is the host's own wait-for-all bit: passed on, the receive would
    // wait for octets that never come.
    Pair pair(222);
    ASSERT_EQ(qvNetSend(pair.client, "ab", 2, 0), 2u);
    char got[2] = {};
    EXPECT_EQ(qvNetRecv(pair.server, got, 2, 0x100), QVNET_E_NOT_SUPPORTED);
    EXPECT_EQ(qvNetSend(pair.client, "ab", 2, 0x100), QVNET_E_NOT_SUPPORTED);
    EXPECT_EQ(qvNetRecv(pair.server, got, 2, 0), 2u) << "the refused receive took nothing";
}

TEST(qvNetPosix, ACloseWithALingerOfZeroReachesThePeersNextReceiveAsAReset)
{
    Pair pair(223);
    const qvNetLinger abort{1, 0};
    ASSERT_EQ(qvNetSetLinger(pair.client, &abort), QVOS_OK);
    ASSERT_EQ(qvNetClose(&pair.client), QVOS_OK);
    char got[4];
    EXPECT_EQ(qvNetRecv(pair.server, got, 4, 0), QVNET_E_CONNECTION_RESET);
}

}  // namespace
