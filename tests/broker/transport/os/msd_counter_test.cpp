/*
 * Checks that one counter hands out consecutive 32-bit values, wraps at the top of the range and
 * gives no value twice when several threads draw from it.
 */
#include "broker/transport/os/msd_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(MSD_Counter, NextHandsOutTheValueAndIncrementTheNewOne)
{
    MSD_Counter counter(0);
    EXPECT_EQ(counter.next(), 0);
    EXPECT_EQ(counter.next(), 1);
    // The two next() calls left the counter at 2, so increment() answers 3, and the next() after
    // it hands out that same 3.
    EXPECT_EQ(counter.increment(), 3);
    EXPECT_EQ(counter.next(), 3);
}

TEST(MSD_Counter, WrapsFromTheLargestToTheSmallestValue)
{
    MSD_Counter counter(INT32_MAX);
    EXPECT_EQ(counter.next(), INT32_MAX);
    EXPECT_EQ(counter.next(), INT32_MIN);
}

TEST(MSD_Counter, ThreadsTakingValuesAtOnceNeverShareOne)
{
    MSD_Counter counter(0);
    constexpr int kThreads = 4, kEach = 5000;
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) taken[t].push_back(counter.next());
        });
    for (std::thread& thread : threads) thread.join();
    std::vector<int32_t> all;
    for (const auto& values : taken) all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    // After sorting, the 20000 values must equal their own indexes. If 7 were handed out twice,
    // all[8] would be 7 and the check would stop there.
    for (int32_t i = 0; i < kThreads * kEach; ++i) ASSERT_EQ(all[i], i);
}

}  // namespace
