/*
 * Drives MSD_WaitSet with live loopback connections, and with zeroed handles where no socket is
 * needed. A handle is added with an interest, wait() blocks until a member is ready or the time is
 * up, and poll() then answers for one member and one direction. The interest is recorded in the
 * handle itself, so a handle must stay alive while it is a member. The tests therefore declare
 * their handles before the set, or call clear() before closing them.
 */
#include "broker/transport/os/msd_wait_set.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "broker/transport/os/os_thread.h"
#include "loopback_peer.h"

namespace {

using loopback::Pair;

// A wait set, destroyed at the end of the test.
struct Set {
    Set() { EXPECT_EQ(MSD_WaitSet::create(&set), QVOS_OK); }
    ~Set()
    {
        if (set != nullptr) MSD_WaitSet::destroy(&set);
    }
    MSD_WaitSet* set = nullptr;
};

// The event bits that MSD_WAIT_READ puts into a member's interest; kWriteEvents holds those for
// MSD_WAIT_WRITE, and MSD_WAIT_BOTH gives the two together.
constexpr uint32_t kReadEvents = QVNET_EVENT_READ | QVNET_EVENT_ACCEPT | QVNET_EVENT_CLOSE;
constexpr uint32_t kWriteEvents = QVNET_EVENT_WRITE | QVNET_EVENT_CONNECT;

TEST(MSD_WaitSet, NullArgumentsAndBadValues)
{
    qvNetHandle member{};  // outlives the set, as every member must
    Set s;
    MSD_WaitSet* none = nullptr;
    EXPECT_EQ(MSD_WaitSet::create(nullptr), QVNET_E_NULL_WAIT_SET_OUT);
    EXPECT_EQ(MSD_WaitSet::destroy(nullptr), QVNET_E_NULL_WAIT_SET);
    EXPECT_EQ(MSD_WaitSet::destroy(&none), QVNET_E_NULL_WAIT_SET);
    EXPECT_EQ(MSD_WaitSet::add(nullptr, &member, MSD_WAIT_READ), QVNET_E_NULL_WAIT_SET);
    EXPECT_EQ(MSD_WaitSet::add(s.set, nullptr, MSD_WAIT_READ), QVNET_E_BAD_HANDLE);
    for (uint32_t interest : {0u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(interest);
        EXPECT_EQ(MSD_WaitSet::add(s.set, &member, interest), QVNET_E_BAD_INTEREST);
    }
    // The refused calls above, with a null set or a bad interest, must not have touched the
    // handle.
    EXPECT_EQ(member.interest, 0u);
    EXPECT_EQ(MSD_WaitSet::clear(nullptr), QVNET_E_NULL_WAIT_SET);
    EXPECT_EQ(MSD_WaitSet::wait(nullptr, nullptr), QVNET_E_NULL_WAIT_SET);
    EXPECT_EQ(MSD_WaitSet::poll(s.set, &member, MSD_WAIT_READ), QVNET_E_BAD_HANDLE) << "not a member";
    ASSERT_EQ(MSD_WaitSet::add(s.set, &member, MSD_WAIT_READ), QVOS_OK);
    // add() accepts both directions at once, but poll() answers for a single one and refuses the
    // combination even for a member.
    EXPECT_EQ(MSD_WaitSet::poll(s.set, &member, MSD_WAIT_BOTH), QVNET_E_BAD_INTEREST);
    EXPECT_EQ(MSD_WaitSet::poll(s.set, nullptr, MSD_WAIT_READ), QVNET_E_BAD_HANDLE);
    EXPECT_EQ(MSD_WaitSet::poll(nullptr, &member, MSD_WAIT_READ), QVNET_E_NULL_WAIT_SET);
}

TEST(MSD_WaitSet, SixteenMembersAndASecondAddJoinsInterests)
{
    // Zeroed handles are enough here, because add() and clear() do their bookkeeping without an
    // open socket. Sixteen fit, and the seventeenth is there to be refused.
    std::vector<qvNetHandle> members(17);
    Set s;
    for (int i = 0; i < 16; ++i) ASSERT_EQ(MSD_WaitSet::add(s.set, &members[i], MSD_WAIT_READ), QVOS_OK) << i;
    EXPECT_EQ(MSD_WaitSet::add(s.set, &members[16], MSD_WAIT_READ), QVOS_E_FAILED);
    EXPECT_EQ(members[16].interest, 0u) << "a refused handle gains nothing";
    // The set is full at this point, so success shows that the handle was found among the members.
    // Its write events are joined to the read events it had, and its neighbour keeps its own.
    EXPECT_EQ(MSD_WaitSet::add(s.set, &members[3], MSD_WAIT_WRITE), QVOS_OK) << "a member needs no new slot";
    EXPECT_EQ(members[3].interest, kReadEvents | kWriteEvents);
    EXPECT_EQ(members[4].interest, kReadEvents);
    EXPECT_EQ(MSD_WaitSet::clear(s.set), QVOS_OK);
    EXPECT_EQ(members[3].interest, 0u);
    EXPECT_EQ(MSD_WaitSet::add(s.set, &members[16], MSD_WAIT_BOTH), QVOS_OK) << "clear freed the slots";
    EXPECT_EQ(members[16].interest, kReadEvents | kWriteEvents);
}

TEST(MSD_WaitSet, EmptySetAnswersAtOnceAndIdleMembersTimeOut)
{
    Pair pair(216);
    Set s;
    const int32_t forEver = 0x7FFFFFFF;
    // With no members there is nothing to wait for. If the set honoured the time-out instead, this
    // huge value would hang the test.
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &forEver), QVOS_OK);
    ASSERT_EQ(MSD_WaitSet::add(s.set, pair.server, MSD_WAIT_READ), QVOS_OK);
    const int32_t none = 0, negative = -5, one = 1;
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &none), QVNET_E_WAIT_TIMEOUT);
    // A negative time counts as already expired and not as endless; an endless wait is asked for
    // with a null pointer.
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &negative), QVNET_E_WAIT_TIMEOUT);
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &one), QVNET_E_WAIT_TIMEOUT);
    EXPECT_EQ(MSD_WaitSet::poll(s.set, pair.server, MSD_WAIT_READ), 0u);
}

TEST(MSD_WaitSet, EndlessWaitReturnsWhenAMemberHasData)
{
    Pair quiet(217), busy(218);
    Set s;
    ASSERT_EQ(MSD_WaitSet::add(s.set, quiet.server, MSD_WAIT_READ), QVOS_OK);
    ASSERT_EQ(MSD_WaitSet::add(s.set, busy.server, MSD_WAIT_READ), QVOS_OK);
    // The pause gives the main thread time to block in wait() before the octet arrives. Should the
    // octet come first, wait() finds it ready and the test still passes.
    std::thread sender([&] {
        const qvOSTime pause{0, 50};
        qvOSSleep(&pause);
        qvNetSend(busy.client, "x", 1, 0);
    });
    EXPECT_EQ(MSD_WaitSet::wait(s.set, nullptr), QVOS_OK);
    sender.join();
    EXPECT_EQ(MSD_WaitSet::poll(s.set, busy.server, MSD_WAIT_READ), 1u);
    EXPECT_EQ(MSD_WaitSet::poll(s.set, quiet.server, MSD_WAIT_READ), 0u);
    char octet = 0;
    // Neither wait() nor poll() consumed the octet, so it is still there to be received.
    EXPECT_EQ(qvNetRecv(busy.server, &octet, 1, 0), 1u) << "the socket still blocks and reads";
    EXPECT_EQ(octet, 'x');
}

TEST(MSD_WaitSet, PeerCloseAndWritableSocketsCount)
{
    Pair pair(219);
    Set s;
    ASSERT_EQ(MSD_WaitSet::add(s.set, pair.client, MSD_WAIT_WRITE), QVOS_OK);
    const int32_t one = 1;
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &one), QVOS_OK) << "a connected socket can be written";
    EXPECT_EQ(MSD_WaitSet::poll(s.set, pair.client, MSD_WAIT_WRITE), 1u);
    // The client must leave the set before it is closed below, since closing frees the handle.
    ASSERT_EQ(MSD_WaitSet::clear(s.set), QVOS_OK);
    ASSERT_EQ(MSD_WaitSet::add(s.set, pair.server, MSD_WAIT_READ), QVOS_OK);
    ASSERT_EQ(qvNetClose(&pair.client), QVOS_OK);
    // No data was ever sent on this connection, so the close alone makes the server's side
    // readable.
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &one), QVOS_OK) << "the close event";
    EXPECT_EQ(MSD_WaitSet::poll(s.set, pair.server, MSD_WAIT_READ), 1u);
}

TEST(MSD_WaitSet, ListeningMemberSignalsAPendingConnection)
{
    Pair pair(220);
    Set s;
    ASSERT_EQ(MSD_WaitSet::add(s.set, pair.listener, MSD_WAIT_READ), QVOS_OK);
    // The pair's own connection has already been accepted, so the listener starts with nothing
    // pending.
    EXPECT_EQ(MSD_WaitSet::poll(s.set, pair.listener, MSD_WAIT_READ), 0u);
    qvNetHandle* second = loopback::Stream();
    loopback::Closer closer{second};
    // Nobody accepts this connection. It stays in the listener's queue, and that is what wait()
    // must notice.
    ASSERT_EQ(qvNetConnect(second, &pair.bound, sizeof pair.bound), QVOS_OK);
    const int32_t one = 1;
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &one), QVOS_OK);
    EXPECT_EQ(MSD_WaitSet::poll(s.set, pair.listener, MSD_WAIT_READ), 1u);
}

TEST(MSD_WaitSet, MemberWithAClosedSocketIsABadHandle)
{
    Set s;
    qvNetHandle* handle = loopback::Stream();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(MSD_WaitSet::add(s.set, handle, MSD_WAIT_READ), QVOS_OK);
    qv::test::CloseTestSocket(static_cast<qv::test::TestSocket>(handle->socket));  // behind the layer's back
    const int32_t none = 0;
    // The dead socket must be reported as such even with a time of 0, and not pass for a time-out.
    EXPECT_EQ(MSD_WaitSet::wait(s.set, &none), QVNET_E_BAD_HANDLE);
    EXPECT_EQ(MSD_WaitSet::poll(s.set, handle, MSD_WAIT_READ), QVNET_E_BAD_HANDLE);
    // The set still refers to the handle, so it has to be emptied before qvNetClose() frees it.
    ASSERT_EQ(MSD_WaitSet::clear(s.set), QVOS_OK);
    EXPECT_EQ(qvNetClose(&handle), QVOS_E_SYSTEM) << "the socket was gone";
    EXPECT_EQ(handle, nullptr) << "and the handle is freed all the same";
}

}  // namespace
