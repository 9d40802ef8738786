/*
 * Checks that threads sharing one slot neither see nor overwrite each other's values.
 */
#include "broker/transport/os/msd_tls.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(MSD_Tls, EachThreadSeesOnlyItsOwnValue)
{
    MSD_Tls slot;
    ASSERT_TRUE(slot.valid());
    EXPECT_EQ(slot.get(), nullptr);
    int mine = 0, theirs = 0;
    ASSERT_TRUE(slot.set(&mine));
    // Starts as non-null so that the null checked below must come from the other thread's get().
    void* seenThere = &mine;
    std::thread([&] {
        seenThere = slot.get();
        slot.set(&theirs);
    }).join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(slot.get(), &mine);
}

}  // namespace
