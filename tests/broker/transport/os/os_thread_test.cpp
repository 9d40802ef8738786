/*
 * Checks how thread priorities and sleep lengths are converted, then starts real threads and looks
 * at what they got. The conversions are plain functions tested by table, so the extreme spans are
 * never slept through. A started routine writes what it sees into a record and posts the record's
 * semaphore; the test waits on that before it reads the fields or lets the record go. Urgencies
 * are compared with each other or with the test thread's own, not with fixed numbers, because
 * their scale differs between systems.
 */
#include "broker/transport/os/os_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "broker/transport/os/os_limits.h"
#include "broker/transport/os/os_semaphore.h"
#include "thread_urgency.h"

namespace {

// The levels run from -2 to 2, and anything outside takes the nearer end: 7 becomes 2 and -9
// becomes -2.
TEST(qvOSClampPriority, KeepsTheFiveLevelsAndClampsTheRest)
{
    struct Case {
        int32_t given;
        int32_t level;
    } const cases[] = {
        {-2, -2}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {7, 2}, {INT32_MAX, 2}, {-3, -2}, {-9, -2}, {INT32_MIN, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(qvOSClampPriority(c.given), c.level);
    }
}

// The product is cut, not rounded: 2.0019 s is 2001.9 ms and gives 2001. The sign has to be judged
// before the cut, or -0.0001 s would become a valid 0. 5e6 s is 5e9 ms, more than 32 bits hold, so
// it gets the same cap as infinity.
TEST(qvOSDelayMilliseconds, TruncatesSecondsAndMilliseconds)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double seconds;
        std::optional<uint32_t> milliseconds;
    } const cases[] = {
        {"one second", 1.0, 1000},
        {"a quarter", 0.25, 250},
        {"zero yields", 0.0, 0},
        {"below a millisecond", 0.0009, 0},
        {"fraction truncated", 2.0019, 2001},
        {"an hour", 3600.0, 3600000},
        {"negative", -1.0, std::nullopt},
        {"just below zero", -0.0001, std::nullopt},
        {"not a number", std::nan(""), std::nullopt},
        {"beyond 32 bits", 5e6, kOSLongestSleepMs},
        {"for ever", inf, kOSLongestSleepMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qvOSDelayMilliseconds(c.seconds), c.milliseconds);
    }
}

TEST(qvOSThreadDelay, NegativeSpanReturnsMinusOneAndZeroYields)
{
    EXPECT_EQ(qvOSThreadDelay(-1.0), -1);
    EXPECT_EQ(qvOSThreadDelay(0.0), 0);
    EXPECT_EQ(qvOSThreadDelay(0.001), 0);
    EXPECT_EQ(qvOSThreadYield(), 0);
}

// The parts are added before any clamping, so {1, -200} is 1000 - 200 = 800. INT32_MAX seconds is
// about 2.1e12 ms, so the sum needs more than 32 bits or it would wrap to some short sleep.
TEST(qvOSSleepMilliseconds, CombinesPartsWithoutWrapping)
{
    struct Case {
        const char* name;
        qvOSTime time;
        uint32_t milliseconds;
    } const cases[] = {
        {"seconds and milliseconds", {2, 500}, 2500},
        {"milliseconds only", {0, 40}, 40},
        {"zero", {0, 0}, 0},
        {"negative total waits not at all", {-1, 0}, 0},
        {"negative milliseconds offset seconds", {1, -200}, 800},
        {"largest seconds cut to the longest sleep", {INT32_MAX, 999}, kOSLongestSleepMs},
        {"smallest seconds", {INT32_MIN, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qvOSSleepMilliseconds(c.time), c.milliseconds);
    }
}

TEST(qvOSSleep, NullTimeIsABadArgument)
{
    EXPECT_EQ(qvOSSleep(nullptr), QVOS_E_NULL_POINTER);
    const qvOSTime brief{0, 1};
    EXPECT_EQ(qvOSSleep(&brief), QVOS_OK);
}

// What a started routine saw of itself.
// The routine posts `finished` as its last act; the semaphore may be closed
// as soon as a wait on it returns.
struct Observed {
    // Starts at zero, so await() blocks until the routine has posted.
    Observed() { qvOSSemCreate(&finished, kOSSemBinary, 0); }
    ~Observed() { qvOSSemClose(finished); }
    void await() const { ASSERT_EQ(qvOSSemWait(finished), QVOS_OK); }
    qvOSSemHandle finished = nullptr;
    int urgency = 0;
    void* argument = nullptr;
};

void Observe(void* argument)
{
    auto* observed = static_cast<Observed*>(argument);
    observed->urgency = qv::test::ThreadUrgency();
    observed->argument = argument;
    // Both writes above must come before the post, since the test reads the fields as soon as its
    // wait returns.
    qvOSSemPost(observed->finished);
}

TEST(qvOSThreadStart, RunsTheRoutineWithItsArgumentAtNormalPriority)
{
    Observed observed;
    qvOSThreadHandle thread{};
    ASSERT_EQ(qvOSThreadStart(&thread, "worker", 0, 0, Observe, &observed), QVOS_OK);
    // The thread is not joined, so this wait is what keeps the record alive for as long as the
    // routine uses it.
    observed.await();
    EXPECT_EQ(observed.argument, &observed);
    EXPECT_EQ(observed.urgency, qv::test::ThreadUrgency());
}

TEST(qvOSThreadStart, PriorityBelowLowestRunsAtTheLowest)
{
    // One record for each thread, as both may be running at once.
    Observed atMinusNine, atLowest;
    qvOSThreadHandle thread{};
    ASSERT_EQ(qvOSThreadStart(&thread, nullptr, -9, 0, Observe, &atMinusNine), QVOS_OK);
    ASSERT_EQ(qvOSThreadStart(&thread, nullptr, -2, 0, Observe, &atLowest), QVOS_OK);
    atMinusNine.await();
    atLowest.await();
    EXPECT_EQ(atMinusNine.urgency, atLowest.urgency);
    EXPECT_LT(atLowest.urgency, qv::test::ThreadUrgency());
}

TEST(qvOSThreadStart, PriorityAboveHighestRunsAtTheHighestOrSaysItCouldNot)
{
    Observed atSeven, atHighest;
    qvOSThreadHandle thread{};
    const qvOSStatus seven = qvOSThreadStart(&thread, nullptr, 7, 0, Observe, &atSeven);
    const qvOSStatus highest = qvOSThreadStart(&thread, nullptr, 2, 0, Observe, &atHighest);
    // Raising a priority needs privilege; without it the thread still runs.
    ASSERT_TRUE(seven == QVOS_OK || seven == QVOS_E_PRIORITY) << std::hex << seven;
    // 7 is clamped to 2, so both starts ask for the same level and must meet the same privilege
    // check.
    EXPECT_EQ(seven, highest);
    atSeven.await();
    atHighest.await();
    EXPECT_EQ(atSeven.urgency, atHighest.urgency);
    const int own = qv::test::ThreadUrgency();
    // A test thread already at the top leaves no room for a strictly greater urgency.
    if (seven == QVOS_OK && own < qv::test::HighestThreadUrgency()) {
        EXPECT_GT(atSeven.urgency, own);
    }
    if (seven == QVOS_E_PRIORITY) {
        // When the raise is refused, the new thread keeps the urgency it would have had without
        // one, here the same as its starter's.
        EXPECT_EQ(atSeven.urgency, own);
    }
}

TEST(qvOSThreadStart, NullArgumentsAreRefused)
{
    // Nothing awaits this record: a refused start must not run the routine, which would write to
    // it.
    Observed observed;
    qvOSThreadHandle thread{};
    EXPECT_EQ(qvOSThreadStart(nullptr, nullptr, 0, 0, Observe, &observed), QVOS_E_NULL_POINTER);
    EXPECT_EQ(qvOSThreadStart(&thread, nullptr, 0, 0, nullptr, &observed), QVOS_E_NULL_POINTER);
}

}  // namespace
