/*
 * Exercises the octet sequence: who owns its buffer, what it puts on the wire, and how it reads
 * counts it cannot trust. A sequence either owns its buffer or borrows the caller's, and that
 * state decides whether replace() may copy, whether a copied sequence shares the buffer, and
 * whether setLength() must move the data first. The stream tests use in-memory byte streams whose
 * blockReads counter shows that octets travel in blocks, not one at a time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "broker/core/core_limits.h"
#include "broker/core/qvl_sequence.h"
#include "broker/transport/os/os_memory.h"
#include "tests/broker/core/byte_streams.h"

namespace {

using Octets = _QVL_Sequence<unsigned char>;

unsigned char kText[] = {'a', 'b', 'c', 'd'};

TEST(OctetSequence, ReplaceModes)
{
    Octets s;
    ASSERT_EQ(s.replace(kText, 3, qv::storage::Copy), 1);
    EXPECT_NE(s.data(), kText);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(s.owned(), 1);
    // An owned buffer is replaced, also by a copy of itself.
    ASSERT_EQ(s.replace(s.data() + 1, 2, qv::storage::Copy), 1);
    EXPECT_EQ(std::memcmp(s.data(), "bc", 2), 0);

    auto* block = static_cast<unsigned char*>(qvOSMalloc(2));
    // Take keeps the very block it is given, so it is allocated with qvOSMalloc and the test does
    // not free it afterwards.
    ASSERT_EQ(s.replace(block, 2, qv::storage::Take), 1);
    EXPECT_EQ(s.data(), block);

    ASSERT_EQ(s.replace(kText, 4, qv::storage::Borrow), 1);
    EXPECT_EQ(s.data(), kText);
    EXPECT_EQ(s.owned(), 0);
    // While the buffer is borrowed a Copy is refused, and pointer and length stay at kText and 4;
    // the owned buffer above could be replaced.
    EXPECT_EQ(s.replace(kText, 1, qv::storage::Copy), 0);
    EXPECT_EQ(s.data(), kText);
    EXPECT_EQ(s.length(), 4u);

    Octets fresh;
    EXPECT_EQ(fresh.replace(kText, 1, 7), 0);
    EXPECT_EQ(fresh.data(), nullptr);
}

TEST(OctetSequence, CopiesShareBorrowedBuffersAndCopyOwnedOnes)
{
    Octets borrowed;
    // A copy of a borrowing sequence points at the same lender's array, so kText has to outlive
    // both of them.
    borrowed.replace(kText, 4, qv::storage::Borrow);
    Octets a(borrowed);
    EXPECT_EQ(a.data(), kText);
    EXPECT_EQ(a.owned(), 0);

    Octets owned;
    owned.replace(kText, 4, qv::storage::Copy);
    Octets b(owned);
    EXPECT_NE(b.data(), owned.data());
    EXPECT_EQ(std::memcmp(b.data(), kText, 4), 0);
}

TEST(OctetSequence, WireFormIsTheCountThenOneBlock)
{
    Octets s;
    ByteOutStream empty;
    ASSERT_EQ(empty.write(s), 1);
    EXPECT_EQ(empty.bytes, (std::vector<uint8_t>{0, 0, 0, 0}));

    s.replace(kText, 3, qv::storage::Copy);
    ByteOutStream out;
    ASSERT_EQ(out.write(s), 1);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));

    ByteInStream in(out.bytes);
    Octets back;
    ASSERT_EQ(in.read(back), 1);
    EXPECT_EQ(back.length(), 3u);
    EXPECT_EQ(std::memcmp(back.data(), "abc", 3), 0);
    EXPECT_EQ(in.blockReads, 1);

    // A count of zero read over three octets leaves an owned, non-null buffer of length 0, unlike
    // a sequence that was never filled, whose data() is null.
    ByteInStream zero({0, 0, 0, 0});
    ASSERT_EQ(zero.read(back), 1);
    EXPECT_EQ(back.length(), 0u);
    EXPECT_NE(back.data(), nullptr);
    EXPECT_EQ(back.owned(), 1);
}

TEST(OctetSequence, NeverWritesOctetsItDoesNotHold)
{
    Octets s;
    s.replace(kText, 2, qv::storage::Borrow);
    // The lender's array goes on with 'c' and 'd', so growing in place would send octets the
    // sequence was never given. Instead 'a' and 'b' move to an owned buffer and the two new places
    // are filled with 0.
    ASSERT_EQ(s.setLength(4), 1);
    EXPECT_NE(s.data(), kText);
    EXPECT_EQ(s.owned(), 1);
    ByteOutStream out;
    ASSERT_EQ(out.write(s), 1);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{4, 0, 0, 0, 'a', 'b', 0, 0}));
    ASSERT_EQ(s.setLength(1), 1);
    EXPECT_EQ(s.length(), 1u);
}

TEST(OctetSequence, ElementViewsAndRefusedElements)
{
    Octets s;
    s.replace(kText, 2, qv::storage::Copy);
    _Nembro_Value v = s.getElement(1);
    ASSERT_NE(v.getBasic(qv::tk_octet), nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(v.getBasic(qv::tk_octet)), 'b');
    EXPECT_TRUE(s.getElement(2).isEmpty());
    EXPECT_TRUE(s.elementRef(2).isEmpty());
    uint8_t o = 1;
    // The index is in range and the value is an octet, yet the call returns 0: elements of an
    // octet sequence can be viewed as values but not set through them.
    EXPECT_EQ(s.setElement(0, _Nembro_Value::fromOctet(&o), qv::storage::Copy), 0);
    EXPECT_EQ(s._narrow(Octets::_staticBoundType()), &s);
    EXPECT_EQ(s._narrow(_QVL_Sequence<uint32_t>::_staticBoundType()), nullptr);
    EXPECT_EQ(Octets::_narrowValue(_Nembro_Value::fromObject(&s)), &s);
}

TEST(OctetSequence, StreamThatCannotSayGrowsTheBufferAsOctetsArrive)
{
    // A count of nearly 2 GiB with five octets behind it: the first step is
    // read and fails, nothing near the count is ever asked for.
    ByteInStream huge({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd', 'e'}, false);
    Octets s;
    EXPECT_EQ(huge.read(s), 0);
    EXPECT_EQ(huge.blockReads, 1);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.data(), nullptr);

    // A true count larger than one step arrives whole, in doubling steps.
    const uint32_t n = 3 * kOctetReadStep + 5;
    // The count's top octet is written as a plain 0, so this holds only while n stays below 2^24.
    std::vector<uint8_t> wire{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16), 0};
    // Multiplying by 7 gives 256 different octets before the pattern repeats, so a block stored a
    // few places off shows up in the comparison.
    for (uint32_t i = 0; i < n; ++i) wire.push_back(static_cast<uint8_t>(i * 7));
    ByteInStream in(wire, false);
    ASSERT_EQ(in.read(s), 1);
    ASSERT_EQ(s.length(), n);
    EXPECT_EQ(in.blockReads, 3); // one step, its double, then the rest
    for (uint32_t i : {0u, kOctetReadStep, n - 1}) EXPECT_EQ(s.data()[i], static_cast<uint8_t>(i * 7)) << i;
}

TEST(OctetSequence, AssignsThroughTheConversionStreamAsOneBlock)
{
    Octets source;
    source.replace(kText, 4, qv::storage::Copy);
    Octets target;
    ASSERT_EQ(target._assignFrom(_Nembro_Value::fromObject(&source)), 1);
    ASSERT_EQ(target.length(), 4u);
    EXPECT_EQ(std::memcmp(target.data(), kText, 4), 0);
    // The target must end up with a buffer of its own, so that either sequence can change or go
    // without touching the other.
    EXPECT_NE(target.data(), source.data());
}

} // namespace
