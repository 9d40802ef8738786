#include "driver/session_table.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/driver/driver_fixture.h"

namespace {

using Sessions = DriverTest;

TEST_F(Sessions, OneSessionPerNameCountedByOpens)
{
    OpenedSession first = SessionTable::OpenSessionState("Usbscan0");
    ASSERT_TRUE(first.session);
    EXPECT_TRUE(first.firstOpen.owns_lock());
    first.firstOpen.unlock();
    OpenedSession second = SessionTable::OpenSessionState("Usbscan0");
    EXPECT_EQ(second.session, first.session);
    EXPECT_EQ(second.referenceCount, 2);
    EXPECT_FALSE(second.firstOpen.owns_lock());

    OpenedSession other = SessionTable::OpenSessionState("USBSCAN0");
    ASSERT_TRUE(other.session);
    EXPECT_TRUE(other.firstOpen.owns_lock());
    other.firstOpen.unlock();
    EXPECT_NE(other.session, first.session) << "names are case-sensitive";
    EXPECT_NE(other.session->dwSessionID, first.session->dwSessionID);
    EXPECT_NE(other.session->dwSessionID, 0u);
    EXPECT_EQ(SessionTable::GetSessionState(first.session->dwSessionID), first.session);

    const DWORD id = first.session->dwSessionID;
    EXPECT_EQ(SessionTable::ReleaseSessionState(first.session.get()).referenceCount, 1);
    EXPECT_EQ(SessionTable::GetSessionState(id), first.session);
    const ReleasedSession last = SessionTable::ReleaseSessionState(first.session.get());
    EXPECT_TRUE(last.valid);
    EXPECT_EQ(last.referenceCount, 0);
    EXPECT_FALSE(SessionTable::GetSessionState(id));
    EXPECT_FALSE(SessionTable::FindSessionByName("Usbscan0"));
    EXPECT_FALSE(SessionTable::ReleaseSessionState(first.session.get()).valid)
        << "a session that left the table is no longer valid";
    EXPECT_FALSE(SessionTable::ReleaseSessionState(nullptr).valid);
    SessionTable::ReleaseSessionState(other.session.get());
}

TEST_F(Sessions, TheLastReleaseGivesTheDeviceLockBackAtEveryLevel)
{
    OpenedSession opened = SessionTable::OpenSessionState("Usbscan1");
    opened.firstOpen.unlock();
    ASSERT_TRUE(opened.session->Lock.Lock(CScannerLock::kThreadLock, 0));
    ASSERT_TRUE(opened.session->Lock.Lock(CScannerLock::kThreadLock, 0));
    SessionTable::ReleaseSessionState(opened.session.get());
    EXPECT_FALSE(opened.session->Lock.IsLocked());
    CScannerLock other("Usbscan1");
    EXPECT_TRUE(other.Lock(CScannerLock::kProcessLock, 0));
}

TEST_F(Sessions, ALaterOpenWaitsForTheFirstOpen)
{
    OpenedSession first = SessionTable::OpenSessionState("Usbscan2");
    auto later = std::async(std::launch::async, [] {
        OpenedSession opened = SessionTable::OpenSessionState("Usbscan2");
        opened.session->WaitForFirstOpen();
        return opened.session->State.pszIODevName;
    });
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    first.session->State.pszIODevName = "Usbscan2 path";
    first.firstOpen.unlock();
    EXPECT_EQ(later.get(), "Usbscan2 path");
    SessionTable::ReleaseSessionState(first.session.get());
    SessionTable::ReleaseSessionState(first.session.get());
}

}  // namespace
