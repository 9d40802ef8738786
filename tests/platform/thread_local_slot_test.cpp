/*
 * Checks that a slot keeps a separate pointer for each thread: a second thread starts at null, and
 * its own store leaves the first thread's value alone.
 */
#include "platform/thread_local_slot.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadLocalSlot, EachThreadSeesOnlyItsOwnValue)
{
    ThreadLocalSlot slot;
    ASSERT_TRUE(slot.valid());
    int mine = 1;
    ASSERT_TRUE(slot.Set(&mine));
    // Starts non-null, so a null afterwards must come from the other thread's read.
    void* seenElsewhere = &mine;
    std::thread([&] {
        seenElsewhere = slot.Get();
        int theirs = 2;
        slot.Set(&theirs);
    }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(slot.Get(), &mine);
}

} // namespace
