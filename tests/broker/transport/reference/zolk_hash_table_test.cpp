/*
 * Tests a chained hash table that is given its hash and compare functions by the caller. Each key
 * is reduced to one of 101 buckets, and collisions go to the front of that bucket's list. The
 * table holds its values without owning what they point to, so removal and clearing leave the
 * pointed-to integers alone.
 */
#include "broker/transport/reference/zolk_hash_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "broker/transport/reference/zolk_tag_key.h"

namespace {

using Table = ZOLK_HashTableNC<ULONG, int*>;
using Node = Table::Node;
constexpr uint64_t kBuckets = 101;

// The keys of `entries`, in its order; the list is the caller's to delete.
std::vector<ULONG> EntryKeys(Table& table)
{
    std::unique_ptr<ZOLK_ListNC<Node*>> all{table.entries()};
    // An ASSERT cannot be used in a function that returns a value, so a null list is reported here
    // and handled by the early return below.
    EXPECT_NE(all, nullptr);
    std::vector<ULONG> keys;
    if (!all) return keys;
    ZOLK_ListIter<Node*> walk(all.get());
    // The failing get ends the loop; a further next from off the end would go round to the head
    // again.
    for (Node* node = nullptr; walk.get(&node); walk.next()) keys.push_back(node->key);
    return keys;
}

class ZOLK_HashTableTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so no entries carry over.
    Table table{kBuckets, tagKeyHash, tagKeyDiffers};
    int a = 1, b = 2, c = 3;
};

TEST(tagKey, HashIsTheTagAndCompareSaysWhetherTheyDiffer)
{
    EXPECT_EQ(tagKeyHash(0), 0u);
    EXPECT_EQ(tagKeyHash(0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(tagKeyDiffers(3, 3), 0);
    // Nonzero means different, the reverse of an equality test.
    EXPECT_EQ(tagKeyDiffers(3, 4), 1);
}

TEST_F(ZOLK_HashTableTest, InsertRefusesAPresentKeyAndSetReplacesIt)
{
    EXPECT_EQ(table.insert(7, &a), 1);
    EXPECT_EQ(table.insert(7, &b), 0);
    int* value = nullptr;
    ASSERT_EQ(table.find(7, &value), 1);
    EXPECT_EQ(value, &a);
    EXPECT_NE(table.set(7, &b), 0);
    ASSERT_EQ(table.find(7, &value), 1);
    EXPECT_EQ(value, &b);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_NE(table.set(8, &c), 0) << "set of an absent key inserts";
    EXPECT_EQ(table.count(), 2u);
    // A null out pointer asks only whether the key is present.
    EXPECT_EQ(table.find(8, nullptr), 1);
    EXPECT_EQ(table.find(9, &value), 0);
    EXPECT_EQ(value, &b) << "a failed find leaves out alone";
}

TEST_F(ZOLK_HashTableTest, KeysSharingABucketAreChainedNewestFirst)
{
    // 5, 106 and 207 share bucket 5; 0 stands in bucket 0, before them.
    for (ULONG key : {5u, 106u, 207u, 0u}) ASSERT_EQ(table.insert(key, &a), 1);
    for (ULONG key : {5u, 106u, 207u, 0u}) EXPECT_EQ(table.find(key, nullptr), 1) << key;
    EXPECT_EQ(EntryKeys(table), (std::vector<ULONG>{0, 207, 106, 5}));
    // 106 stands in the middle of the chain, so both neighbours must stay reachable after it goes.
    EXPECT_EQ(table.remove(106, nullptr), 1);
    EXPECT_EQ(table.find(5, nullptr), 1);
    EXPECT_EQ(table.find(207, nullptr), 1);
    EXPECT_EQ(EntryKeys(table), (std::vector<ULONG>{0, 207, 5}));
}

TEST_F(ZOLK_HashTableTest, RemoveGivesTheValueAndLeavesItAlone)
{
    ASSERT_EQ(table.insert(42, &a), 1);
    int* value = nullptr;
    EXPECT_EQ(table.remove(42, &value), 1);
    EXPECT_EQ(value, &a);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.remove(42, &value), 0) << "the emptied bucket finds nothing";
    EXPECT_EQ(table.remove(43, &value), 0) << "a bucket without a list";
    // 42 + 101 = 143 falls into bucket 42 again, so this reuses the list emptied above.
    EXPECT_EQ(table.insert(42 + kBuckets, &b), 1) << "the emptied bucket list takes entries again";
    EXPECT_EQ(table.find(42 + kBuckets, &value), 1);
    EXPECT_EQ(value, &b);
}

TEST_F(ZOLK_HashTableTest, ClearEmptiesEveryBucketAndTheTableStaysUsable)
{
    // 300 keys over 101 buckets put three in each of buckets 0 to 97 and two in the last three, so
    // clearing has to empty whole chains.
    for (ULONG key = 0; key < 300; ++key) ASSERT_EQ(table.insert(key, &a), 1);
    EXPECT_EQ(table.count(), 300u);
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_TRUE(EntryKeys(table).empty());
    EXPECT_EQ(table.find(17, nullptr), 0);
    EXPECT_EQ(table.insert(17, &b), 1);
    EXPECT_EQ(a, 1);
}

TEST_F(ZOLK_HashTableTest, EntriesOfAnEmptyTableIsAnEmptyList)
{
    std::unique_ptr<ZOLK_ListNC<Node*>> all{table.entries()};
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->count(), 0u);
}

TEST(ZOLK_HashTable, WideHashesAndPointerKeysUseTheTablesFunctions)
{
    // A key whose hash fills all 32 bits, over a key type the table does not own.
    struct Body {
        uint32_t length;
    };
    using BodyTable = ZOLK_HashTableNC<const Body*, int>;
    BodyTable table(
        kBuckets, [](const Body* body) -> uint32_t { return body->length; },
        [](const Body* x, const Body* y) -> int32_t { return x->length != y->length; });
    // Unsigned, 0xFFFFFFFF leaves 67 modulo 101; read as signed it would be -1 and give a negative
    // bucket index.
    const Body wide{0xFFFFFFFF}, same{0xFFFFFFFF}, other{3};
    EXPECT_EQ(table.insert(&wide, 1), 1);
    EXPECT_EQ(table.insert(&same, 2), 0) << "equal by the compare function, not by address";
    int value = 0;
    EXPECT_EQ(table.find(&same, &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(table.find(&other, &value), 0);
}

TEST(ZOLK_HashTable, WithoutBucketsFindsNothingAndRefusesEntries)
{
    // With zero buckets there is nothing to reduce a hash by, so each call must answer before it
    // divides.
    Table table(0, tagKeyHash, tagKeyDiffers);
    int value = 0;
    EXPECT_EQ(table.insert(1, &value), 0);
    EXPECT_EQ(table.set(1, &value), 0);
    EXPECT_EQ(table.find(1, nullptr), 0);
    EXPECT_EQ(table.remove(1, nullptr), 0);
    EXPECT_EQ(table.count(), 0u);
}

}  // namespace
