/*
 * Drives the session table through its static functions, with names taken from the fixture's
 * `Own`. Opens of one name share a session object and raise its count, and releases lower the
 * count until the session can no longer be found by id or by name. The tests keep using the
 * session held in `OpenedSession` after its last release, so they rely on that holder keeping the
 * object alive. The last test sets two threads against each other to show that the settings are
 * read once.
 */
#include "driver/session_table.h"

#include <gtest/gtest.h>

#include <future>
#include <new>

#include "tests/driver/driver_fixture.h"

namespace {

using Sessions = DriverTest;

TEST_F(Sessions, OneSessionPerNameCountedByOpens)
{
    OpenedSession first = SessionTable::OpenSessionState(Own("Usbscan0").c_str());
    ASSERT_TRUE(first.session);
    OpenedSession second = SessionTable::OpenSessionState(Own("Usbscan0").c_str());
    EXPECT_EQ(second.session, first.session);
    EXPECT_EQ(second.referenceCount, 2);

    OpenedSession other = SessionTable::OpenSessionState(Own("USBSCAN0").c_str());
    ASSERT_TRUE(other.session);
    EXPECT_NE(other.session, first.session) << "names are case-sensitive";
    EXPECT_NE(other.session->dwSessionID, first.session->dwSessionID);
    EXPECT_NE(other.session->dwSessionID, 0u);
    EXPECT_EQ(SessionTable::GetSessionState(first.session->dwSessionID), first.session);

    const DWORD id = first.session->dwSessionID;
    EXPECT_EQ(SessionTable::ReleaseSessionState(first.session.get()).referenceCount, 1);
    EXPECT_EQ(SessionTable::GetSessionState(id), first.session);
    // Two opens need two releases: the count goes from 2 to 1 above and to 0 here, and from then
    // on both the id and the name find nothing.
    const ReleasedSession last = SessionTable::ReleaseSessionState(first.session.get());
    EXPECT_TRUE(last.valid);
    EXPECT_EQ(last.referenceCount, 0);
    EXPECT_FALSE(SessionTable::GetSessionState(id));
    EXPECT_FALSE(SessionTable::FindSessionByName(Own("Usbscan0").c_str()));
    EXPECT_FALSE(SessionTable::ReleaseSessionState(first.session.get()).valid)
        << "a session that left the table is no longer valid";
    EXPECT_FALSE(SessionTable::ReleaseSessionState(nullptr).valid);
    SessionTable::ReleaseSessionState(other.session.get());
}

TEST_F(Sessions, TheLastReleaseGivesTheDeviceLockBackAtEveryLevel)
{
    OpenedSession opened = SessionTable::OpenSessionState(Own("Usbscan1").c_str());
    // Taken twice, so the lock is held two levels deep when the one release below has to undo
    // both.
    ASSERT_TRUE(opened.session->Lock.Lock(CScannerLock::kThreadLock, 0));
    ASSERT_TRUE(opened.session->Lock.Lock(CScannerLock::kThreadLock, 0));
    SessionTable::ReleaseSessionState(opened.session.get());
    EXPECT_FALSE(opened.session->Lock.IsLocked());
    CScannerLock other(Own("Usbscan1").c_str());
    EXPECT_TRUE(other.Lock(CScannerLock::kProcessLock, 0));
}

TEST_F(Sessions, TheSettingsAreReadOnceByTheFirstReadThatEnds)
{
    OpenedSession first = SessionTable::OpenSessionState(Own("Usbscan2").c_str());
    // `entered` tells that the first read is inside its callback and `release` holds it there.
    // Waiting for `entered` before the second thread starts makes sure that the two reads overlap.
    std::promise<void> entered, release;
    auto reading = std::async(std::launch::async, [&] {
        first.session->ReadSettingsOnce([&] {
            entered.set_value();
            release.get_future().wait();
            first.session->State.pszIODevName = "Usbscan2 path";
            return true;
        });
    });
    entered.get_future().wait();
    OpenedSession later = SessionTable::OpenSessionState(Own("Usbscan2").c_str());
    auto waiting = std::async(std::launch::async, [&] {
        int reads = 0;
        // The callback would return true on its first call, so one run would already make the
        // result 1 instead of the expected 0.
        later.session->ReadSettingsOnce([&] { return ++reads > 0; });
        return reads;
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "waits for the read";
    // Must come before both `get` calls: the first read waits for it, and the second waits for the
    // first.
    release.set_value();
    reading.get();
    EXPECT_EQ(waiting.get(), 0) << "read once";
    EXPECT_EQ(later.session->State.pszIODevName, "Usbscan2 path");

    // A read that throws or fails leaves the settings to the next one.
    OpenedSession other = SessionTable::OpenSessionState(Own("Usbscan3").c_str());
    EXPECT_THROW(other.session->ReadSettingsOnce([]() -> bool { throw std::bad_alloc(); }), std::bad_alloc);
    int reads = 0;
    // Returns false at 1 and true at 2, so the third call must find the settings read and leave
    // the count at 2.
    other.session->ReadSettingsOnce([&] { return ++reads > 1; });
    other.session->ReadSettingsOnce([&] { return ++reads > 1; });
    other.session->ReadSettingsOnce([&] { return ++reads > 1; });
    EXPECT_EQ(reads, 2) << "read again after a failed read, then no more";
    SessionTable::ReleaseSessionState(other.session.get());
    // Two releases, because `first` and `later` are two opens of one session.
    SessionTable::ReleaseSessionState(first.session.get());
    SessionTable::ReleaseSessionState(first.session.get());
}

}  // namespace
