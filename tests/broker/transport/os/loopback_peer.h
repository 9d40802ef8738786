// Connected socket pairs of the layer on a loopback address of the test's own
// (127.0.0.N) and a port the system picks, so that tests running at once never
// meet. Every socket made here gives up a blocked receive after a few seconds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "broker/transport/os/qv_net.h"
#include "tests/support/test_socket.h"

namespace loopback {

inline constexpr int kReceiveLimitSeconds = 5;

using qv::test::NetworkAddress;

inline qvNetAddr Address(uint8_t n, uint16_t hostPort = 0)
{
    qvNetAddr address{};
    address.family = QVNET_AF_INET;
    address.port = qvNetHtons(hostPort);
    address.address = NetworkAddress(0x7F000000u | n);
    return address;
}

inline void BoundReceives(qvNetHandle* handle)
{
    qv::test::LimitReceives(static_cast<qv::test::TestSocket>(handle->socket), kReceiveLimitSeconds);
}

inline qvNetHandle* Stream()
{
    qvNetHandle* handle = nullptr;
    EXPECT_EQ(qvNetSocket(&handle, QVNET_AF_INET, QVNET_SOCK_STREAM, 0), QVOS_OK);
    if (handle != nullptr) BoundReceives(handle);
    return handle;
}

// Closes whatever it still holds.
struct Closer {
    qvNetHandle*& handle;
    ~Closer()
    {
        if (handle != nullptr) qvNetClose(&handle);
    }
};

// A listener on 127.0.0.N and one accepted connection to it.
struct Pair {
    explicit Pair(uint8_t n)
    {
        listener = Stream();
        const qvNetAddr where = Address(n);
        EXPECT_EQ(qvNetBind(listener, &where, sizeof where), QVOS_OK);
        EXPECT_EQ(qvNetListen(listener, 5), QVOS_OK);
        int32_t length = sizeof bound;
        EXPECT_EQ(qvNetGetSockName(listener, &bound, &length), QVOS_OK);
        client = Stream();
        EXPECT_EQ(qvNetConnect(client, &bound, sizeof bound), QVOS_OK);
        length = sizeof peer;
        EXPECT_EQ(qvNetAccept(listener, &server, &peer, &length), QVOS_OK);
        if (server != nullptr) BoundReceives(server);
    }
    ~Pair()
    {
        for (qvNetHandle** handle : {&client, &server, &listener})
            if (*handle != nullptr) qvNetClose(handle);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    qvNetHandle* listener = nullptr;
    qvNetHandle* client = nullptr;
    qvNetHandle* server = nullptr;
    qvNetAddr bound{};  // the listener's address and port
    qvNetAddr peer{};   // the client's, as accept saw it
};

}  // namespace loopback
