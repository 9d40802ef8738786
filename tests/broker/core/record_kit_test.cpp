#include <gtest/gtest.h>

#include <vector>

#include "tests/broker/core/byte_streams.h"
#include "tests/broker/core/test_record.h"

namespace {

std::vector<uint8_t> wireOf(_Nembro_TxType& value)
{
    ByteOutStream out;
    return out.write(value) ? out.bytes : std::vector<uint8_t>{};
}

// The blocks of a sequence as {capacity, count} pairs, head to tail.
template <class T>
std::vector<std::pair<uint32_t, uint32_t>> blocks(const MS_Seq<T>& s)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const MS_SeqChunk<T>* c = s.headChunk(); c; c = c->next) out.emplace_back(c->capacity, c->count());
    return out;
}

std::vector<uint8_t> rangesWire(uint32_t count)
{
    _QVL_Sequence<TestRange> s;
    s.setLength(count);
    for (uint32_t i = 0; i < count; ++i) s[i].minimum(static_cast<int32_t>(i) + 10);
    return wireOf(s);
}

TEST(RecordKit, DefaultRecordHoldsZerosAndEveryOwnedMember)
{
    TestRecord r;
    EXPECT_EQ(r.id(), 0u);
    EXPECT_EQ(r.flag(), 0);
    EXPECT_EQ(r.width(), 0);
    EXPECT_EQ(r.level(), 0);
    EXPECT_TRUE(r.name().is_null());
    EXPECT_EQ(r.values().length(), 0u);
    EXPECT_EQ(r.range().minimum(), 0);
    EXPECT_EQ(r.mark().data()[0], 0);
    EXPECT_TRUE(r._complete());
}

TEST(RecordKit, AccessorsReachTheMembersTheViewsShow)
{
    TestRecord r;
    r.width(7);
    EXPECT_EQ(r.memberRef(2).getBasic(qv::tk_ushort), &r.width());
    EXPECT_EQ(r.memberRef(5).object(), static_cast<_Nembro_TxType*>(&r.values()));
    // The copy getter hands out a copy, not the member.
    TestRange copy = static_cast<const TestRecord&>(r).range();
    copy.minimum(5);
    EXPECT_EQ(r.range().minimum(), 0);
}

// A setter or an assignment makes its copy before the old member goes, so
// a record handed its own member, or itself, keeps it.
TEST(RecordKit, CopiesAreMadeBeforeTheOldMemberGoes)
{
    TestRecord r;
    r.values().append(4);
    r.range().maximum(9);
    const std::vector<uint8_t> before = wireOf(r);
    r.values(r.values());
    r.range(r.range());
    TestRecord& same = r;
    r = same;
    EXPECT_EQ(wireOf(r), before);

    TestRecord other;
    other = r;
    EXPECT_NE(&other.values(), &r.values());
    other.values()[0] = 1;
    EXPECT_EQ(r.values()[0], 4u);
}

// A member whose allocation failed is missing: the record neither writes
// nor clones, so it is never sent short of a member.
TEST(RecordKit, MissingMemberFailsWriteAndClone)
{
    TestRecord r;
    r.dropRange();
    EXPECT_FALSE(r._complete());
    ByteOutStream out;
    EXPECT_EQ(out.write(r), 0);
    _Nembro_Value clone = r._clone();
    EXPECT_EQ(clone.form(), _Nembro_Value::Object);
    EXPECT_EQ(clone.object(), nullptr);

    // A copy of it is missing the member too, and fails the same way.
    TestRecord copy = r;
    EXPECT_FALSE(copy._complete());
}

// A sequence of records appends chunks of the count the record declares,
// and a read into a shorter sequence keeps its records and fills them in
// place.
TEST(RecordKit, SequenceOfRecordsUsesItsDeclaredChunk)
{
    EXPECT_EQ(MS_Seq<TestRange>::kMinimumBlock, 3u);
    _QVL_Sequence<TestRange> one;
    ByteInStream firstRead(rangesWire(1));
    ASSERT_EQ(firstRead.read(one), 1);
    EXPECT_EQ(blocks(one), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}}));

    _QVL_Sequence<TestRange> s;
    ByteInStream two(rangesWire(2));
    ASSERT_EQ(two.read(s), 1);
    EXPECT_EQ(blocks(s), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}}));
    TestRange* kept = &s[1];
    ByteInStream five(rangesWire(5));
    ASSERT_EQ(five.read(s), 1);
    EXPECT_EQ(&s[1], kept);
    EXPECT_EQ(blocks(s), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {3, 3}}));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(s[i].minimum(), static_cast<int32_t>(i) + 10);
}

}  // namespace
