/*
 * Pins down how MS_Seq keeps elements in a chain of blocks: how large a block is made, which
 * blocks a change of length fills, adds or frees, and how a cursor remembers the block last used.
 * Writable indexing moves that cursor, while indexing through a const reference leaves it alone,
 * which is what lets several threads read one sequence together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "broker/core/ms_seq.h"

namespace {

// The blocks of a store as {capacity, count} pairs, head to tail.
using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

template <class T>
Blocks blocks(const MS_Seq<T>& s)
{
    Blocks out;
    for (const MS_SeqChunk<T>* c = s.headChunk(); c; c = c->next) out.emplace_back(c->capacity, c->count());
    return out;
}

TEST(MS_Seq, MinimumBlockIsFiveHundredTwelveBytesOfElements)
{
    // The minimum is 512 divided by the element size: 512 / 4 = 128 and 512 / 2 = 256. For 600
    // bytes the division gives 0, so the result is raised to 1.
    EXPECT_EQ(MS_Seq<uint32_t>::kMinimumBlock, 128u);
    EXPECT_EQ(MS_Seq<uint16_t>::kMinimumBlock, 256u);
    struct Big {
        char bytes[600];
    };
    EXPECT_EQ(MS_Seq<Big>::kMinimumBlock, 1u);
}

TEST(MS_Seq, LengthTransitionsThroughABlockBoundary)
{
    struct Step {
        const char* name;
        uint32_t length;
        Blocks expect;
    };
    // Each step starts from the layout the one before left, so their order matters. From 129 to
    // 500 the tail's 127 free slots are filled first, and the remaining 244 get a block of exactly
    // that size, being more than the minimum. The first and last steps both start empty, yet
    // length 1 gets capacity 128 and length 5 gets capacity 5.
    const Step steps[] = {
        {"one element: a minimum block", 1, {{128, 1}}},
        {"fill the block", 128, {{128, 128}}},
        {"one past the boundary chains a block", 129, {{128, 128}, {128, 1}}},
        {"a large step fills the tail and chains what is left", 500, {{128, 128}, {128, 128}, {244, 244}}},
        {"shrink to the boundary keeps the block whole", 128, {{128, 128}}},
        {"grow back into a block of its own", 130, {{128, 128}, {128, 2}}},
        {"shrink inside the first block", 3, {{128, 3}}},
        {"grow within the tail's room", 100, {{128, 100}}},
        {"shrink to nothing frees everything", 0, {}},
        {"from empty, exactly the length asked", 5, {{5, 5}}},
    };
    MS_Seq<uint32_t> s;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(s.length(step.length));
        EXPECT_EQ(s.length(), step.length);
        EXPECT_EQ(blocks(s), step.expect);
        // After a resize the cursor rests on the tail, so at length 500 its base is 500 - 244 =
        // 256. Length 0 is skipped because expect.back() needs an element.
        if (step.length) {
            EXPECT_EQ(s.cursorBase(), step.length - step.expect.back().second);
        }
    }
}

TEST(MS_Seq, GrowingNeverMovesStoredElements)
{
    MS_Seq<uint32_t> s;
    ASSERT_TRUE(s.length(128));
    std::vector<uint32_t*> addresses;
    for (uint32_t i = 0; i < 128; ++i) {
        s[i] = i;
        addresses.push_back(&s[i]);
    }
    ASSERT_TRUE(s.length(1000));
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(&s[i], addresses[i]);
        EXPECT_EQ(s[i], i);
    }
}

TEST(MS_Seq, SlotsReusedAfterAShrinkAreReset)
{
    MS_Seq<uint32_t> s;
    ASSERT_TRUE(s.length(10));
    for (uint32_t i = 0; i < 10; ++i) s[i] = 100 + i;
    ASSERT_TRUE(s.length(2));
    ASSERT_TRUE(s.length(10));
    EXPECT_EQ(s[1], 101u);
    for (uint32_t i = 2; i < 10; ++i) EXPECT_EQ(s[i], 0u);

    // Starting at length 1 gives a block of 128, so slot 127 is its last. Growing from 100 to 200
    // reuses 28 slots there and puts 72 in a new block; the reused ones must be reset too.
    MS_Seq<uint32_t> chained;
    ASSERT_TRUE(chained.length(1));
    ASSERT_TRUE(chained.length(128));
    chained[127] = 9;
    ASSERT_TRUE(chained.length(100));
    ASSERT_TRUE(chained.length(200)); // fills the first block's freed slots, then chains
    EXPECT_EQ(chained[127], 0u);
}

TEST(MS_Seq, CursorWalksForwardAndRestartsFromTheHead)
{
    MS_Seq<uint32_t> s;
    for (uint32_t n : {1u, 128u, 129u, 300u}) ASSERT_TRUE(s.length(n));
    ASSERT_EQ(blocks(s), (Blocks{{128, 128}, {128, 128}, {128, 44}}));
    const MS_SeqChunk<uint32_t>* head = s.headChunk();
    const MS_SeqChunk<uint32_t>* second = head->next;
    s[0];
    EXPECT_EQ(s.cursorChunk(), head);
    s[130];
    EXPECT_EQ(s.cursorChunk(), second);
    EXPECT_EQ(s.cursorBase(), 128u);
    // Element 5 lies before the cursor's base of 128 and the links lead forward, so the search has
    // to start again at the head.
    s[5];
    EXPECT_EQ(s.cursorChunk(), head);
    EXPECT_EQ(s.cursorBase(), 0u);
    // The read-only form finds elements anywhere, the tail's straight away,
    // and leaves the cursor where it was.
    for (uint32_t i = 0; i < 300; ++i) s[i] = i * 3;
    s[130];
    const MS_Seq<uint32_t>& view = s;
    for (uint32_t i : {299u, 0u, 140u, 256u, 127u}) EXPECT_EQ(view[i], i * 3) << i;
    EXPECT_EQ(s.cursorChunk(), second);
    EXPECT_EQ(s.cursorBase(), 128u);
}

TEST(MS_Seq, ThreadsReadOneSequenceAtOnce)
{
    MS_Seq<uint32_t> s;
    for (uint32_t i = 0; i < 2000; ++i) ASSERT_NE(s.append(i), MS_Seq<uint32_t>::kNoIndex);
    const MS_Seq<uint32_t>& shared = s;
    std::atomic<uint32_t> wrong{0};
    // Twenty rounds exceed both strides, 7 and 13, so the shifting start makes each thread read
    // all 2000 elements. Reading goes through the const reference, since writable indexing would
    // have both threads move the one cursor.
    auto reader = [&](uint32_t stride) {
        for (uint32_t round = 0; round < 20; ++round)
            for (uint32_t i = round % stride; i < 2000; i += stride)
                if (shared[i] != i) wrong.fetch_add(1);
    };
    std::thread a(reader, 7), b(reader, 13);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0u);
}

TEST(MS_Seq, AppendCopyAndAssign)
{
    MS_Seq<uint32_t> s;
    EXPECT_EQ(s.append(7), 0u);
    EXPECT_EQ(s.append(8), 1u);
    MS_Seq<uint32_t> copy(s);
    copy[0] = 70;
    EXPECT_EQ(s[0], 7u);
    EXPECT_EQ(copy[1], 8u);
    // Self-assignment must not free the blocks before copying from them.
    copy = copy;
    EXPECT_EQ(copy.length(), 2u);
    MS_Seq<uint32_t> other;
    other.append(1);
    other.append(2);
    other.append(3);
    copy = other;
    EXPECT_EQ(copy.length(), 3u);
    EXPECT_EQ(copy[2], 3u);
}

TEST(MS_Seq, AnImpossibleLengthFailsAndKeepsTheStore)
{
    MS_Seq<uint64_t> s;
    s.append(5);
    // At 8 bytes an element this asks for almost 32 GiB. The failure is reported as false, and the
    // element already stored has to survive it.
    EXPECT_FALSE(s.length(0xFFFFFFFF));
    EXPECT_EQ(s.length(), 1u);
    EXPECT_EQ(s[0], 5u);
}

} // namespace
