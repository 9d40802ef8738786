/*
 * Checks structs, sequences and arrays through the interfaces they share: how they write and read
 * their octets, how members and elements are replaced, and how a value is cast to its type. wireOf
 * turns a value into octets, and sampleRecord with kSampleWire gives one record and its expected
 * little-endian form, which several tests reuse or damage. Struct members travel in index order,
 * so a failed read leaves the earlier members already changed. Sequences carry a count ahead of
 * their elements, while arrays do not.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "broker/core/bound_type.h"
#include "broker/core/mapping.h"
#include "broker/core/predefined_type_codes.h"
#include "tests/broker/core/byte_streams.h"
#include "tests/broker/core/test_record.h"

namespace {

std::vector<uint8_t> wireOf(_Nembro_TxType& value)
{
    ByteOutStream out;
    EXPECT_EQ(out.write(value), 1);
    return out.bytes;
}

TestRecord sampleRecord()
{
    TestRecord r;
    r.id(0x01020304);
    r.flag(2);
    r.width(0x0506);
    r.level(7);
    r.name(_Nembro_String("ab"));
    r.values().append(9);
    r.values().append(10);
    r.range().minimum(-1);
    r.range().maximum(300);
    for (int i = 0; i < 4; ++i) r.mark().data()[i] = static_cast<unsigned char>('A' + i);
    return r;
}

// Offsets in the message are id 0, flag 4, width 6, level 8, name 12, values 20, range 32 and mark
// 40, with 44 octets in all. Tests below index and cut this table by those offsets, so a change of
// layout must be carried into them.
const std::vector<uint8_t> kSampleWire = {
    4, 3, 2, 1,                     // id
    1,                              // flag 2 travels as true
    0,    6, 5,                     // width, aligned to 2
    7,                              // level
    0,    0, 0, 2, 0, 0, 0, 'a', 'b', // name, length aligned to 4
    0,    0, 2, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0, // values: count then elements
    0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0, 0, // range, its members with nothing around them
    'A',  'B', 'C', 'D',            // mark: four octets, no length
};

TEST(StructFace, RecordTravelsAsItsMembersInTypeCodeOrder)
{
    TestRecord r = sampleRecord();
    EXPECT_EQ(wireOf(r), kSampleWire);
}

TEST(StructFace, RecordReadsBackInPlace)
{
    ByteInStream in(kSampleWire);
    TestRecord r;
    ASSERT_EQ(in.read(r), 1);
    EXPECT_EQ(in.at, kSampleWire.size());
    EXPECT_EQ(r.id(), 0x01020304u);
    EXPECT_EQ(r.flag(), 1);
    EXPECT_EQ(r.width(), 0x0506);
    EXPECT_EQ(r.level(), 7);
    EXPECT_STREQ(r.name().c_str(), "ab");
    ASSERT_EQ(r.values().length(), 2u);
    EXPECT_EQ(r.values()[1], 10u);
    EXPECT_EQ(r.range().minimum(), -1);
    EXPECT_EQ(r.range().maximum(), 300u);
    EXPECT_EQ(r.mark().data()[3], 'D');
}

TEST(StructFace, ReceivedBooleanKeepsItsOctet)
{
    std::vector<uint8_t> wire = kSampleWire;
    // Offset 4 is the flag. Reading keeps the 7 as it came; turning a nonzero flag into 1 happens
    // on writing.
    wire[4] = 7;
    ByteInStream in(wire);
    TestRecord r;
    ASSERT_EQ(in.read(r), 1);
    EXPECT_EQ(r.flag(), 7);
}

TEST(StructFace, DefaultRecordWritesEmptyOwnedMembers)
{
    TestRecord r;
    const std::vector<uint8_t> wire = wireOf(r);
    // Members up to level fill 9 octets; the name's length is aligned to 12.
    ASSERT_EQ(wire.size(), 12u + 4 + 4 + 8 + 4);
    // Octets 12 to 19 are the name's length and the sequence's count, both zero.
    EXPECT_EQ(std::vector<uint8_t>(wire.begin() + 12, wire.begin() + 20), (std::vector<uint8_t>(8, 0)));
}

TEST(StructFace, MissingMemberIsMadeThroughTheMappingOfTheRecord)
{
    ByteInStream in(kSampleWire);
    TestRecord r;
    // name is member 4 and range member 6, so the read has already replaced the name when it fails
    // at the range.
    r.dropRange();
    r.dropName();
    // The string is made by the string's own factory and adopted.
    EXPECT_EQ(in.read(r), 0);
    ASSERT_FALSE(r.memberRef(4).isEmpty());
    EXPECT_STREQ(r.name().c_str(), "ab");
    // No factory makes a generic record yet: the made value is empty and the
    // record refuses it, so the read fails rather than skipping the member.
    EXPECT_TRUE(r.memberRef(6).isEmpty());
}

TEST(StructFace, MissingMemberFailsToWrite)
{
    TestRecord r;
    // A missing member makes the whole write fail, because leaving it out would shift what follows
    // for the reader.
    r.dropValues();
    ByteOutStream out;
    EXPECT_EQ(out.write(r), 0);
}

TEST(StructFace, ReadStopsAtTheFirstFailingMember)
{
    // The first 12 octets end just before the name's length, so the read fails at member 4 after
    // the first four members have been stored; level goes from 99 to 7.
    std::vector<uint8_t> wire(kSampleWire.begin(), kSampleWire.begin() + 12);
    ByteInStream in(wire);
    TestRecord r;
    r.level(99);
    EXPECT_EQ(in.read(r), 0);
    EXPECT_EQ(r.id(), 0x01020304u);
    EXPECT_EQ(r.level(), 7);
}

TEST(StructFace, FaceQuestionsComeFromTheTypeCode)
{
    TestRecord r;
    EXPECT_STREQ(r.repositoryId().c_str(), "IDL:TestRecord:1.0");
    EXPECT_STREQ(r.typeName().c_str(), "TestRecord");
    EXPECT_EQ(r.memberCount(), 8u);
    EXPECT_STREQ(r.memberName(4).c_str(), "name");
    EXPECT_TRUE(r.memberType(6) == TestRange::_typeCode());
    EXPECT_TRUE(r.memberName(8).is_null());
    EXPECT_TRUE(r.memberType(8).is_nil());
    EXPECT_EQ(&TestRecord::_typeCode(), &TestRecord::_typeCode());
}

TEST(StructFace, SetMemberByKindAndOwnership)
{
    TestRecord r;
    uint32_t id = 5;
    int32_t wrongKind = 6;
    EXPECT_EQ(r.setMember(0, _Nembro_Value::fromULong(&id), qv::storage::Copy), 1);
    EXPECT_EQ(r.id(), 5u);
    // A long is refused for an unsigned long member even though 6 would fit, and the old value
    // stays.
    EXPECT_EQ(r.setMember(0, _Nembro_Value::fromLong(&wrongKind), qv::storage::Copy), 0);
    EXPECT_EQ(r.id(), 5u);
    EXPECT_EQ(r.setMember(8, _Nembro_Value::fromULong(&id), qv::storage::Copy), 0);
    EXPECT_TRUE(r.memberRef(8).isEmpty());

    _Nembro_Value made;
    made.newBasic(qv::tk_ushort);
    *static_cast<uint16_t*>(made.getBasic(qv::tk_ushort)) = 42;
    EXPECT_EQ(r.setMember(2, made, qv::storage::Take), 1); // storage freed by the record
    EXPECT_EQ(r.width(), 42);

    // A refused value stays the caller's in every mode.
    _Nembro_Value refused;
    refused.newBasic(qv::tk_long);
    EXPECT_EQ(r.setMember(2, refused, qv::storage::Take), 0);
    refused.release();

    _Nembro_String* given = new _Nembro_String("given");
    EXPECT_EQ(r.setMember(4, _Nembro_Value::fromObject(given), qv::storage::Take), 1);
    // Take adopts the string itself, not a copy, so the addresses match.
    EXPECT_EQ(&r.name(), given);
    TestRange other;
    // other lives on the stack, so a refusal that deleted it would corrupt memory.
    EXPECT_EQ(r.setMember(4, _Nembro_Value::fromObject(&other), qv::storage::Take), 0);
}

TEST(StructFace, NarrowAndCastById)
{
    TestRecord r;
    TestRange range;
    EXPECT_EQ(r._narrow(TestRecord::_staticBoundType()), static_cast<void*>(&r));
    // The base part of an object may lie at another address, so the expected pointer is cast to
    // that base before it becomes void.
    EXPECT_EQ(r._narrow(_Nembro_AddressableStruct::_addressableBoundType()),
              static_cast<void*>(static_cast<_Nembro_AddressableStruct*>(&r)));
    EXPECT_EQ(r._narrow(TestRange::_staticBoundType()), nullptr);
    EXPECT_EQ(r._castById(_Nembro_StructBase::classId()), static_cast<void*>(static_cast<_Nembro_StructBase*>(&r)));
    EXPECT_EQ(r._castById(_Nembro_SequenceBase::classId()), nullptr);
    // A generic bound type of the same type code (flag 0) is another type.
    EXPECT_EQ(r._narrow(_QVL_Mapping::instance().bindType(TestRecord::_typeCode(), 0, nullptr)), nullptr);
}

TEST(StructFace, EmptyStructMarshalsToNothing)
{
    // It reports the general struct type, which has no members, so a write yields no octets and a
    // read succeeds on an empty stream.
    class Empty : public _Nembro_AddressableStruct {
    public:
        int setMember(uint32_t, const _Nembro_Value&, int32_t) override { return 0; }
        _Nembro_Value getMember(uint32_t) const override { return {}; }
        const _Nembro_BoundType& _boundType() const override { return _addressableBoundType(); }
        _Nembro_Value _clone() const override { return {}; }
    } e;
    EXPECT_TRUE(wireOf(e).empty());
    ByteInStream in({});
    EXPECT_EQ(in.read(e), 1);
}

TEST(StructFace, CloneIsDeepAndAssignGoesThroughTheWireForm)
{
    TestRecord r = sampleRecord();
    _Nembro_Value copy = r._clone();
    // clone points to the object owned by copy and must not be used after copy.release().
    auto* clone = static_cast<TestRecord*>(copy.narrow(TestRecord::_staticBoundType()));
    ASSERT_NE(clone, nullptr);
    clone->values()[0] = 77;
    EXPECT_EQ(r.values()[0], 9u);

    TestRecord target;
    ASSERT_EQ(target._assignFrom(_Nembro_Value::fromObject(&r)), 1);
    EXPECT_EQ(wireOf(target), kSampleWire);
    EXPECT_EQ(target.name().body(), r.name().body()); // strings travel whole and shared
    copy.release();

    TestRange range;
    EXPECT_EQ(target._assignFrom(_Nembro_Value::fromObject(&range)), 0);
    // A source that cannot be written is no source.
    TestRecord broken;
    // Without its sequence the record fails to write, and the assignment fails with it.
    broken.dropValues();
    EXPECT_EQ(target._assignFrom(_Nembro_Value::fromObject(&broken)), 0);
}

TEST(SequenceFace, CountThenElements)
{
    _QVL_Sequence<uint32_t> s;
    EXPECT_EQ(wireOf(s), (std::vector<uint8_t>{0, 0, 0, 0}));
    s.append(1);
    EXPECT_EQ(wireOf(s), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(s.bound(), 0u);
    EXPECT_TRUE(s.elementType() == _tc_ulong);
    EXPECT_EQ(s._castById(_Nembro_AddressableSequence::classId()),
              static_cast<void*>(static_cast<_Nembro_AddressableSequence*>(&s)));
    EXPECT_EQ(s._castById(_Nembro_SequenceBase::classId()),
              static_cast<void*>(static_cast<_Nembro_SequenceBase*>(&s)));
    EXPECT_EQ(s._narrow(_Nembro_AddressableStruct::_addressableBoundType()), nullptr);
}

TEST(SequenceFace, HugeCountFailsFastInAShortMessage)
{
    // A 12-octet message claiming 2^32 - 1 elements.
    ByteInStream in({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0});
    _QVL_Sequence<uint32_t> s;
    // The count asks for far more than the 8 octets left, so the read gives up right after the
    // count, at offset 4, before the sequence grows.
    EXPECT_EQ(in.read(s), 0);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(in.at, 4u);

    ByteInStream octets({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0});
    _QVL_Sequence<unsigned char> o;
    EXPECT_EQ(octets.read(o), 0);
    // Octets can be read as one block; here the count is refused before a block read is tried.
    EXPECT_EQ(octets.blockReads, 0);
}

TEST(SequenceFace, StreamThatCannotSayGrowsAsElementsArrive)
{
    // With false the stream does not report how much is left, so the count cannot be checked up
    // front and the sequence grows element by element.
    ByteInStream in({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0}, false);
    _QVL_Sequence<uint32_t> s;
    EXPECT_EQ(in.read(s), 0);
    EXPECT_EQ(s.length(), 3u); // two read, the third asked for and missing
    EXPECT_EQ(s[1], 2u);

    ByteInStream good({2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, false);
    // s still has length 3 from the failed read; a good read brings it down to 2.
    ASSERT_EQ(good.read(s), 1);
    EXPECT_EQ(s.length(), 2u);
}

TEST(SequenceFace, SequenceOfRecordsRoundTrips)
{
    _QVL_Sequence<TestRange> s;
    TestRange a;
    a.minimum(-2);
    a.maximum(3);
    s.append(a);
    s.append(a);
    // Makes the two elements differ, so a read that swapped them or repeated the first would be
    // noticed.
    s[1].maximum(4);
    std::vector<uint8_t> wire = wireOf(s);
    ASSERT_EQ(wire.size(), 4u + 16);

    ByteInStream in(wire);
    _QVL_Sequence<TestRange> back;
    ASSERT_EQ(in.read(back), 1);
    ASSERT_EQ(back.length(), 2u);
    EXPECT_EQ(back[0].minimum(), -2);
    EXPECT_EQ(back[1].maximum(), 4u);

    uint32_t notARecord = 1;
    EXPECT_EQ(back.setElement(0, _Nembro_Value::fromULong(&notARecord), qv::storage::Copy), 0);
    EXPECT_EQ(back.setElement(0, _Nembro_Value::fromObject(&a), qv::storage::Copy), 1);
    EXPECT_EQ(back[0].maximum(), 3u);
    // Index 2 equals the length; setElement does not append.
    EXPECT_EQ(back.setElement(2, _Nembro_Value::fromObject(&a), qv::storage::Copy), 0);
}

TEST(ArrayFace, FixedLengthWithoutCount)
{
    _QVL_Array<4, char> mark;
    mark.data()[0] = 'Q';
    EXPECT_EQ(wireOf(mark), (std::vector<uint8_t>{'Q', 0, 0, 0}));
    EXPECT_EQ(mark.length(), 4u);
    EXPECT_TRUE(mark.elementType() == _tc_char);

    ByteInStream in({'a', 'b', 'c', 'd', 'e'});
    ASSERT_EQ(in.read(mark), 1);
    EXPECT_EQ(in.at, 4u);
    EXPECT_EQ(mark.data()[3], 'd');

    ByteInStream shortIn({'a', 'b'});
    EXPECT_EQ(shortIn.read(mark), 0);

    EXPECT_EQ(mark._narrow(_Nembro_AddressableArray::_addressableBoundType()),
              static_cast<void*>(static_cast<_Nembro_AddressableArray*>(&mark)));
    EXPECT_EQ(mark._castById(_Nembro_ArrayBase::classId()), static_cast<void*>(static_cast<_Nembro_ArrayBase*>(&mark)));
    // The element type is part of the array's identity, so four unsigned chars are a different
    // type from four chars.
    EXPECT_EQ(mark._narrow(_QVL_Array<4, unsigned char>::_staticBoundType()), nullptr);
}

TEST(ArrayFace, ElementsAreZeroAndTakeTheirOwnKindOnly)
{
    _QVL_Array<256, unsigned char> gamma;
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(gamma.data()[i], 0);
    uint8_t octet = 5;
    char ch = 'x';
    // 255 is the last index and 256 the first refused. A char is refused for an octet element
    // although both take one octet.
    EXPECT_EQ(gamma.setElement(255, _Nembro_Value::fromOctet(&octet), qv::storage::Copy), 1);
    EXPECT_EQ(gamma.data()[255], 5);
    EXPECT_EQ(gamma.setElement(0, _Nembro_Value::fromChar(&ch), qv::storage::Copy), 0);
    EXPECT_EQ(gamma.setElement(256, _Nembro_Value::fromOctet(&octet), qv::storage::Copy), 0);
    EXPECT_TRUE(gamma.getElement(256).isEmpty());
    EXPECT_EQ(wireOf(gamma).size(), 256u);
}

TEST(StructFace, ArbitraryInputFailsCleanlyOrReadsWhole)
{
    // Random messages, and the sample cut short or with its counts corrupted,
    // on streams that know their end and streams that do not.
    std::mt19937 random(20261219);
    // The generator has a fixed seed, so a failing round comes back on the next run. One round in
    // three is random octets, the others a damaged sample; the parity of the round picks the kind
    // of stream, so both shapes meet both kinds.
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> wire = kSampleWire;
        if (round % 3 == 0) {
            wire.resize(random() % 64);
            for (uint8_t& b : wire) b = static_cast<uint8_t>(random());
        } else {
            // The octet is changed before the cut, because the cut can leave no octets and the
            // modulo would then divide by zero.
            wire[random() % wire.size()] = static_cast<uint8_t>(random());
            wire.resize(random() % (wire.size() + 1));
        }
        ByteInStream in(wire, round % 2 == 0);
        TestRecord r;
        // A failed read needs no further check than not crashing; a read that succeeds must stay
        // within the message and leave a record that can be written.
        if (in.read(r)) {
            ASSERT_LE(in.at, wire.size());
            ByteOutStream out;
            ASSERT_EQ(out.write(r), 1);
        }
    }
}

TEST(ValueRoot, ReleaseHelperAcceptsNull)
{
    qv::ReleaseValue(nullptr);
    qv::ReleaseValue(new TestRange);
}

} // namespace
