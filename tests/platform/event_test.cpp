/*
 * Checks the waiting rules of Event and the ownership rules of CriticalSection, using second
 * threads where one thread could not show them.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/critical_section.h"

namespace {

TEST(Event, AutoResetReleasesOneWaitAndTurnsOff)
{
    Event e(Event::Reset::Automatic, true);
    // The first wait uses up the initial signal, so the second one times out.
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, ManualResetStaysOnUntilReset)
{
    Event e(Event::Reset::Manual, false);
    EXPECT_EQ(e.Wait(10), WAIT_TIMEOUT);
    e.Set();
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    e.ResetEvent();
    EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, SetFromAnotherThreadWakesAnEndlessWait)
{
    Event e(Event::Reset::Automatic, false);
    std::thread setter([&] { e.Set(); });
    // Either order works, because a signal set before the wait stays on until a wait takes it.
    EXPECT_EQ(e.Wait(INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(CriticalSection, OwnerReentersAndOthersAreKeptOut)
{
    CriticalSection cs;
    cs.Enter();
    cs.Enter();
    std::atomic<bool> otherGotIn{true};
    // A second thread is needed, since the owner itself would be let in again.
    std::thread([&] { otherGotIn = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGotIn);
    // Two entries need two leaves before another thread can get in.
    cs.Leave();
    cs.Leave();
    std::thread([&] {
        otherGotIn = cs.TryEnter();
        if (otherGotIn) cs.Leave();
    }).join();
    EXPECT_TRUE(otherGotIn);
}

} // namespace
