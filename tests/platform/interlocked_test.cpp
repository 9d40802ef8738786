/*
 * Checks the interlocked operations both for their return values on one thread and for lost
 * updates when eight threads work on the same variable.
 */
#include "platform/interlocked.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Interlocked, IncrementAndDecrementLoseNothingUnderContention)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    LONG volatile count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Two steps up and one down leave a net gain of one per round, so 8 threads of
                // 20000 rounds must end at 160000.
                InterlockedIncrement(&count);
                InterlockedIncrement(&count);
                InterlockedDecrement(&count);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(count, kThreads * kRounds);
}

TEST(Interlocked, ResultsAreTheValuesBeforeOrAfter)
{
    LONG volatile v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 9);  // no match: unchanged
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);  // match: stored
    EXPECT_EQ(v, 1);
}

TEST(Interlocked, CompareExchangeGivesEachValueToOneThreadOnly)
{
    constexpr int kThreads = 8;
    constexpr int kTarget = 40000;
    LONG volatile next = 0;
    std::vector<int> claims(kTarget, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (;;) {
                // Swapping 0 for 0 never changes the value, whether it matches or not.
                LONG seen = InterlockedCompareExchange(&next, 0, 0);  // an atomic read
                if (seen >= kTarget) return;
                // Only the thread whose exchange returns the expected value has won that number; a
                // loser loops and reads again. The winner alone touches claims[seen], so the plain
                // counters need no lock.
                if (InterlockedCompareExchange(&next, seen + 1, seen) == seen) ++claims[seen];
            }
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kTarget; ++i) ASSERT_EQ(claims[i], 1) << "value " << i;
}

} // namespace
