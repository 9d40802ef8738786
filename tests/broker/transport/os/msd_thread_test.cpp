/*
 * Checks how an MSD_Thread handle is created, joined and given up. A join does not use up the
 * handle, so it can be repeated or made from several threads, and the owner still has to call
 * detach() or releaseHandle() afterwards. Semaphores hold the spawned thread back where the order
 * of events matters.
 */
#include "broker/transport/os/msd_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "broker/transport/os/os_semaphore.h"

namespace {

void* Double(void* argument) { return reinterpret_cast<void*>(reinterpret_cast<intptr_t>(argument) * 2); }

TEST(MSD_Thread, EveryJoinGivesTheResult)
{
    MSD_Thread* thread = nullptr;
    ASSERT_EQ(MSD_Thread::spawn(&thread, Double, reinterpret_cast<void*>(21)), QVOS_OK);
    ASSERT_NE(thread, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(MSD_Thread::join(thread, &first), QVOS_OK);
    EXPECT_EQ(MSD_Thread::join(thread, &second), QVOS_OK);
    EXPECT_EQ(first, reinterpret_cast<void*>(42));
    EXPECT_EQ(second, reinterpret_cast<void*>(42));
    EXPECT_EQ(MSD_Thread::join(thread, nullptr), QVOS_OK);
    // detach() takes the pointer's address and sets it to null, unlike releaseHandle(), which gets
    // a copy of the pointer.
    EXPECT_EQ(MSD_Thread::detach(&thread), QVOS_OK);
    EXPECT_EQ(thread, nullptr);
}

// Blocks until the test lets it go, so joins are certain to wait.
void* WaitForGate(void* gate)
{
    qvOSSemWait(static_cast<qvOSSemHandle>(gate));
    return gate;
}

TEST(MSD_Thread, JoinsFromSeveralThreadsAllReturnOnceItEnds)
{
    qvOSSemHandle gate = nullptr;
    ASSERT_EQ(qvOSSemCreate(&gate, 0, 0), QVOS_OK);
    MSD_Thread* thread = nullptr;
    ASSERT_EQ(MSD_Thread::spawn(&thread, WaitForGate, gate), QVOS_OK);
    void* results[3] = {};
    std::thread joiners[3];
    // The index is captured by value because the loop goes on changing i; each joiner then writes
    // to its own element of results.
    for (int i = 0; i < 3; ++i) joiners[i] = std::thread([&, i] { MSD_Thread::join(thread, &results[i]); });
    qvOSSemPost(gate);
    for (std::thread& joiner : joiners) joiner.join();
    for (void* result : results) EXPECT_EQ(result, gate);
    MSD_Thread::releaseHandle(thread);
    // The joins have returned, so the thread is past its wait on the gate and the semaphore can
    // go.
    qvOSSemClose(gate);
}

TEST(MSD_Thread, CallerMayLetGoBeforeTheThreadEnds)
{
    // The record must outlive the caller's handle until the thread is done
    // with it; the sanitizer build catches a use after free or a leak.
    qvOSSemHandle gate = nullptr;
    qvOSSemHandle done = nullptr;
    ASSERT_EQ(qvOSSemCreate(&gate, 0, 0), QVOS_OK);
    ASSERT_EQ(qvOSSemCreate(&done, 0, 0), QVOS_OK);
    struct Gates {
        qvOSSemHandle gate, done;
    } gates{gate, done};
    MSD_Thread* thread = nullptr;
    ASSERT_EQ(MSD_Thread::spawn(
                  &thread,
                  [](void* argument) -> void* {
                      auto* g = static_cast<Gates*>(argument);
                      qvOSSemWait(g->gate);
                      qvOSSemPost(g->done);
                      return nullptr;
                  },
                  &gates),
              QVOS_OK);
    // The thread cannot finish yet, as the gate is posted only on the next line, so the handle is
    // given up while the thread still runs.
    EXPECT_EQ(MSD_Thread::detach(&thread), QVOS_OK);
    qvOSSemPost(gate);
    // The gates live on this test's stack and the thread reads them through a pointer, so the test
    // must not return before the thread has posted.
    qvOSSemWait(done);
    qvOSSemClose(gate);
    qvOSSemClose(done);
}

TEST(MSD_Thread, NullArgumentsAndHandles)
{
    // The value 1 is a marker that is never followed as a pointer. It must survive the failed
    // spawn() calls, which shows that a refused call leaves the output alone.
    MSD_Thread* thread = reinterpret_cast<MSD_Thread*>(1);
    EXPECT_EQ(MSD_Thread::spawn(nullptr, Double, nullptr), QVOS_E_NULL_POINTER);
    EXPECT_EQ(MSD_Thread::spawn(&thread, nullptr, nullptr), QVOS_E_NULL_POINTER);
    EXPECT_EQ(thread, reinterpret_cast<MSD_Thread*>(1));
    void* result = reinterpret_cast<void*>(7);
    // Joining null counts as success but has no result to give, so the marker 7 stays in place.
    EXPECT_EQ(MSD_Thread::join(nullptr, &result), QVOS_OK);
    EXPECT_EQ(result, reinterpret_cast<void*>(7));
    MSD_Thread::releaseHandle(nullptr);
    MSD_Thread* none = nullptr;
    EXPECT_EQ(MSD_Thread::detach(&none), QVOS_OK);
    EXPECT_EQ(MSD_Thread::detach(nullptr), QVOS_OK);
}

}  // namespace
