/*
 * Checks the semaphore calls for the binary kind, which holds at most one, and the counting kind,
 * which stops at 0x7FFFFFFF. Each wait on a real semaphore has a count in stock or a post on its
 * way, since a wait without either would hang the test.
 */
#include "broker/transport/os/os_semaphore.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(qvOSSem, BinaryKindHoldsAtMostOne)
{
    qvOSSemHandle s = nullptr;
    ASSERT_EQ(qvOSSemCreate(&s, kOSSemBinary, 1), QVOS_OK);
    // The count starts at 1, so it is full; the refused post must leave that 1 for the wait below.
    EXPECT_EQ(qvOSSemPost(s), QVOS_E_SYSTEM);
    EXPECT_EQ(qvOSSemWait(s), QVOS_OK);
    EXPECT_EQ(qvOSSemPost(s), QVOS_OK);
    EXPECT_EQ(qvOSSemClose(s), QVOS_OK);
}

TEST(qvOSSem, CountingKindCountsEveryPost)
{
    qvOSSemHandle s = nullptr;
    ASSERT_EQ(qvOSSemCreate(&s, 0, 0), QVOS_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qvOSSemPost(s), QVOS_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qvOSSemWait(s), QVOS_OK);
    EXPECT_EQ(qvOSSemClose(s), QVOS_OK);
}

TEST(qvOSSem, CountingKindStopsAtItsMaximum)
{
    qvOSSemHandle s = nullptr;
    ASSERT_EQ(qvOSSemCreate(&s, 0, 0x7FFFFFFF), QVOS_OK);
    EXPECT_EQ(qvOSSemPost(s), QVOS_E_SYSTEM);
    EXPECT_EQ(qvOSSemClose(s), QVOS_OK);
}

TEST(qvOSSem, WrongArgumentsAreRefused)
{
    qvOSSemHandle s = nullptr;
    EXPECT_EQ(qvOSSemCreate(nullptr, 0, 0), QVOS_E_SYSTEM);
    EXPECT_EQ(qvOSSemCreate(&s, kOSSemBinary, 2), QVOS_E_SYSTEM);
    EXPECT_EQ(qvOSSemCreate(&s, 0, -1), QVOS_E_SYSTEM);
    EXPECT_EQ(qvOSSemPost(nullptr), QVOS_E_SYSTEM);
    EXPECT_EQ(qvOSSemWait(nullptr), QVOS_E_SYSTEM);
    EXPECT_EQ(qvOSSemClose(nullptr), QVOS_E_SYSTEM);
}

TEST(qvOSSem, WaitReturnsOnceAnotherThreadPosts)
{
    qvOSSemHandle s = nullptr;
    ASSERT_EQ(qvOSSemCreate(&s, 0, 0), QVOS_OK);
    std::thread poster([s] { EXPECT_EQ(qvOSSemPost(s), QVOS_OK); });
    EXPECT_EQ(qvOSSemWait(s), QVOS_OK);
    // Joined before the close, so that the poster cannot still be inside its post.
    poster.join();
    EXPECT_EQ(qvOSSemClose(s), QVOS_OK);
}

}  // namespace
