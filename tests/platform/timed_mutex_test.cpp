/*
 * Drives TimedMutex through the standard lock guards from several threads. One test lets a
 * deadline pass while the lock is held, then takes the lock once it is free; the other has four
 * threads compete for a counter, half of them blocking and half polling with short deadlines.
 */
#include "platform/timed_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(TimedMutex, AHeldLockGivesUpAtTheDeadlineAndIsHadOnceFree)
{
    TimedMutex mutex;
    std::unique_lock held(mutex);
    std::thread other([&] {
        EXPECT_FALSE(mutex.try_lock());
        const auto start = Clock::now();
        EXPECT_FALSE(mutex.try_lock_until(start + std::chrono::milliseconds(30)));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    });
    // Joining before the unlock keeps the mutex held for the waiter's whole 30 ms.
    other.join();
    held.unlock();
    std::thread after([&] {
        EXPECT_TRUE(mutex.try_lock_until(Clock::now() + std::chrono::seconds(5)));
        mutex.unlock();
    });
    after.join();
}

TEST(TimedMutex, ExcludesEveryOtherHolder)
{
    TimedMutex mutex;
    int counter = 0;  // guarded by mutex alone; the race detector checks that it is
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    std::lock_guard guard(mutex);
                    ++counter;
                } else {
                    // The guard starts without the lock, and the loop retries with a new 1 ms
                    // deadline until it owns it, so a timed-out attempt never reaches the
                    // increment. Four threads of 2000 rounds give 8000.
                    std::unique_lock guard(mutex, std::defer_lock);
                    while (!guard.try_lock_until(Clock::now() + std::chrono::milliseconds(1))) {}
                    ++counter;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

} // namespace
