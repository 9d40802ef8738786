/*
 * Checks that differences of 32-bit tick counts survive the counter's wrap, and that Sleep lasts
 * at least its time by that counter.
 */
#include "platform/tick_count.h"

#include <gtest/gtest.h>

namespace {

TEST(TickCount, ElapsedTimeIsRightAcrossTheWrap)
{
    struct Case { const char* name; DWORD start; DWORD now; DWORD elapsed; };
    // From 0xFFFFFFF0 to 0x10 there are 0x10 ticks up to the wrap and 0x10 after it, so 0x20.
    const Case cases[] = {
        {"no wrap", 1000, 1500, 500},
        {"just before the wrap", 0xFFFFFFF0, 0xFFFFFFFF, 0x0F},
        {"across the wrap", 0xFFFFFFF0, 0x00000010, 0x20},
        {"exactly at the wrap", 0xFFFFFFFF, 0x00000000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TicksBetween(c.start, c.now), c.elapsed);
    }
}

TEST(TickCount, NeverRunsBackwardsAndSleepWaitsAtLeastItsTime)
{
    DWORD before = GetTickCount();
    Sleep(20);
    DWORD elapsed = TicksBetween(before, GetTickCount());
    EXPECT_GE(elapsed, 20u);
    // Had the count gone slightly backwards, the unsigned difference would be huge and land above
    // this bound.
    EXPECT_LT(elapsed, 0x80000000u);
}

} // namespace
