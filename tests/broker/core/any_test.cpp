/*
 * Checks how an any stores, copies, casts and transmits the value it holds. The wire tests write
 * an any into octets, compare them with a literal and read them into a second any; the others look
 * at the storage behind value(). Pointer comparisons tell a copy from the original, since equal
 * numbers alone would not. A failed read must leave the target as it was, so those tests fill the
 * target first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "broker/core/any.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/struct_face.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "tests/broker/core/test_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The octets are copied into the vector because the stream, and its buffer with it, ends on
// return.
Bytes marshal(_Nembro_TxType& value)
{
    _IOP_SequenceOutStream out(64);
    EXPECT_EQ(out.write(value), 1);
    return Bytes(out.octets(), out.octets() + out.octet_count());
}

// The read's result goes back unchecked, since several tests expect it to be 0.
int unmarshal(const Bytes& wire, _Nembro_TxType& value)
{
    _IOP_SequenceInStream in(static_cast<int32_t>(wire.size()), wire.data());
    return in.read(value);
}

// A ulong the test owns, handed over with mode 1 or copied with mode 0.
_Nembro_Value newULong(uint32_t v)
{
    _Nembro_Value value;
    value.newBasic(qv::tk_ulong);
    *static_cast<uint32_t*>(value.getBasic(qv::tk_ulong)) = v;
    return value;
}

// A missing ulong fails the test and yields 0, so the caller's comparison can go on without a null
// dereference.
uint32_t heldULong(const _QVL_Any& any)
{
    const void* p = any.value().getBasicConst(qv::tk_ulong);
    EXPECT_NE(p, nullptr);
    return p ? *static_cast<const uint32_t*>(p) : 0;
}

TEST(Any, AULongTravelsAsItsKindThenItsNumber)
{
    _QVL_Any any;
    ASSERT_EQ(any.setValue(newULong(7), qv::storage::Take), 1);
    const Bytes wire = marshal(any);
    // The kind 5 takes four octets, lowest first, and the number 7 the next four.
    EXPECT_EQ(wire, (Bytes{0x05, 0, 0, 0, 0x07, 0, 0, 0}));

    _QVL_Any back;
    ASSERT_EQ(unmarshal(wire, back), 1);
    EXPECT_EQ(heldULong(back), 7u);
    // The read must have made storage of its own, not ended up sharing the first any's.
    EXPECT_NE(back.value().getBasic(qv::tk_ulong), any.value().getBasic(qv::tk_ulong));
}

TEST(Any, AnEmptyAnyIsTheNullKindAloneAndCannotBeReadBack)
{
    _QVL_Any empty;
    const Bytes wire = marshal(empty);
    EXPECT_EQ(wire, (Bytes{0, 0, 0, 0}));

    _QVL_Any target;
    target.setValue(newULong(9), qv::storage::Take);
    // Kind 0 has no value to make, so the read is refused and the 9 set before survives.
    EXPECT_EQ(unmarshal(wire, target), 0);
    EXPECT_EQ(heldULong(target), 9u);
}

TEST(Any, AFailedReadKeepsTheOldContent)
{
    const Bytes cases[] = {
        {0x05, 0, 0, 0, 0x07, 0},   // the ulong cut short
        {0x0D, 0, 0, 0},            // a type code that has no description
        {0x0C, 0, 0, 0, 0, 0, 0, 0}, // TypeCode: the mapping makes no value for it
    };
    // Each case starts from a fresh any holding 3, so a value damaged by one case cannot hide in
    // the next.
    for (const Bytes& wire : cases) {
        _QVL_Any any;
        any.setValue(newULong(3), qv::storage::Take);
        EXPECT_EQ(unmarshal(wire, any), 0);
        EXPECT_EQ(heldULong(any), 3u);
    }
}

TEST(Any, SetValueOwnsOrCopiesByModeAndKeepsTheSameValue)
{
    _QVL_Any any;
    uint32_t callers = 11;
    const _Nembro_Value local = _Nembro_Value::fromULong(&callers);
    ASSERT_EQ(any.setValue(local, qv::storage::Copy), 1);
    EXPECT_NE(any.value().getBasic(qv::tk_ulong), &callers);
    EXPECT_EQ(heldULong(any), 11u);

    // The content itself: nothing is copied or released.
    const _Nembro_Value held = any.value();
    // The any has to notice that it is handed its own storage: releasing it first would leave
    // `held` dangling, and a copy would make the comparison below fail.
    EXPECT_EQ(any.setValue(held, qv::storage::Copy), 1);
    EXPECT_EQ(any.value(), held);

    // Replacing the copy leaves the caller's number alone.
    ASSERT_EQ(any.setValue(newULong(12), qv::storage::Take), 1);
    EXPECT_EQ(callers, 11u);
    EXPECT_EQ(heldULong(any), 12u);
}

TEST(Any, AnAnyInsideAnAnyIsMadeByTheMappingAndReadRecursively)
{
    // Made with new because Take passes it to `outer`, which frees it; a stack object would not do
    // here.
    _QVL_Any* inner = new _QVL_Any;
    int32_t minusThree = -3;
    inner->setValue(_Nembro_Value::fromLong(&minusThree), qv::storage::Copy);
    _QVL_Any outer;
    ASSERT_EQ(outer.setValue(_Nembro_Value::fromObject(inner), qv::storage::Take), 1);
    const Bytes wire = marshal(outer);
    // 0x0B is the outer content's kind, any; 0x03 is the inner one's, long; FD FF FF FF is -3 in
    // two's complement, lowest octet first.
    EXPECT_EQ(wire, (Bytes{0x0B, 0, 0, 0, 0x03, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));

    _QVL_Any back;
    ASSERT_EQ(unmarshal(wire, back), 1);
    auto* readInner = static_cast<_QVL_Any*>(back.value().narrow(_QVL_Any::_staticBoundType()));
    ASSERT_NE(readInner, nullptr);
    const void* p = readInner->value().getBasicConst(qv::tk_long);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(p), -3);

    // Any values nested past the limit are refused before the stack is at risk.
    Bytes deep;
    // 200 kinds of four octets make 800 octets in which each any only opens another.
    for (int i = 0; i < 200; ++i) deep.insert(deep.end(), {0x0B, 0, 0, 0});
    _QVL_Any hostile;
    EXPECT_EQ(unmarshal(deep, hostile), 0);
    EXPECT_TRUE(hostile.value().isEmpty());
}

TEST(Any, NarrowAnswersTheAnyTheContentOrNothing)
{
    _QVL_Any any;
    any.setValue(newULong(5), qv::storage::Take);
    EXPECT_EQ(any._narrow(_QVL_Any::_staticBoundType()), &any);
    EXPECT_EQ(any._narrow(_Nembro_BoundType::basicForValue(qv::tk_ulong)),
              any.value().getBasic(qv::tk_ulong));
    // The kind must match exactly: a long is as wide as the ulong held, yet no conversion is made.
    EXPECT_EQ(any._narrow(_Nembro_BoundType::basicForValue(qv::tk_long)), nullptr);
    EXPECT_EQ(any._narrow(TestRange::_staticBoundType()), nullptr);
    EXPECT_EQ(heldULong(any), 5u);
}

TEST(Any, CastByIdReachesTheContentAndCloneCopiesDeeply)
{
    TestRange range;
    range.minimum(-4);
    _QVL_Any any;
    ASSERT_EQ(any.setValue(_Nembro_Value::fromObject(&range), qv::storage::Copy), 1);
    auto* held = static_cast<_Nembro_StructBase*>(any._castById(_Nembro_StructBase::classId()));
    ASSERT_NE(held, nullptr);
    // Both sides are compared as the same base, so a difference means another object and not just
    // another base address.
    EXPECT_NE(held, static_cast<_Nembro_StructBase*>(&range));
    // The any's own class id is answered with the any itself, before its content comes into
    // question.
    EXPECT_EQ(any._castById(_Nembro_AnyBase::classId()), static_cast<_Nembro_AnyBase*>(&any));

    _Nembro_Value copy = any._clone();
    auto* other = static_cast<_QVL_Any*>(copy.narrow(_QVL_Any::_staticBoundType()));
    ASSERT_NE(other, nullptr);
    auto* copiedRange = static_cast<TestRange*>(other->value().narrow(TestRange::_staticBoundType()));
    ASSERT_NE(copiedRange, nullptr);
    EXPECT_NE(static_cast<_Nembro_StructBase*>(copiedRange), held);
    EXPECT_EQ(copiedRange->minimum(), -4);
    // The clone belongs to the caller, and without this release it would leak.
    copy.release();
}

TEST(Any, TheMappingBindsTheAnyKindToTheAnyClass)
{
    EXPECT_TRUE(_QVL_Mapping::instance().bindType(qv::AnyTypeCode(), 1, nullptr) == _QVL_Any::_staticBoundType());
    _QVL_Any any;
    EXPECT_EQ(&any._typeRef(), &qv::AnyTypeCode());
    EXPECT_EQ(any._typeRef().kind(), qv::tk_any);
}

} // namespace
