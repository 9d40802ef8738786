/*
 * Checks that system exceptions and completion statuses keep their contract when they are looked
 * up by id, sent over byte streams, changed member by member and narrowed from generic values. The
 * in-memory streams expose the octets, so the tests compare the wire form directly and then read
 * it back into fresh objects. Two small local classes stand in for an exception without members
 * and an enum that refuses some numbers, to reach paths the real types do not take. A value made
 * by a factory or a clone owns its object, so the tests release it after the last use of the
 * narrowed pointer.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "broker/core/completion_status.h"
#include "broker/core/exception_face.h"
#include "broker/core/system_exception.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "tests/broker/core/byte_streams.h"
#include "tests/broker/core/test_record.h"

namespace {

// The suites named ExceptionFace and EnumFace do not use this fixture, so a test that looks up an
// id by kind, or a kind by id, belongs here.
class SystemExceptionTest : public ::testing::Test {
protected:
    // Broker start-up sets the ids; every test here runs after it.
    void SetUp() override { InitSystemExceptionIds(0); }
};

TEST_F(SystemExceptionTest, EachKindHasItsRepositoryIdBothWays)
{
    // The position in this table is the kind number, so the order matters: entry 9 is Transient
    // and entry 4 is NonexistentObject, the same numbers that the wire tests below use.
    const char* const ids[] = {
        "IDL:CORBA/Unknown:1.0",           "IDL:CORBA/BadParameter:1.0", "IDL:CORBA/CommunicationFailure:1.0",
        "IDL:CORBA/InvalidObjRef:1.0",     "IDL:CORBA/NonexistentObject:1.0", "IDL:CORBA/Internal:1.0",
        "IDL:CORBA/Marshaling:1.0",        "IDL:CORBA/BadOperation:1.0", "IDL:CORBA/NoResponse:1.0",
        "IDL:CORBA/Transient:1.0",         "IDL:CORBA/MemoryAllocation:1.0", "IDL:CORBA/NoPermission:1.0",
        "IDL:CORBA/SystemException:1.0",
    };
    for (int32_t kind = 0; kind < 13; ++kind) {
        SCOPED_TRACE(ids[kind]);
        EXPECT_EQ(_Nembro_SystemException(kind).kindRepositoryId(), _Nembro_String(ids[kind]));
        // The lookup makes a new exception whose minor is the kind's index and whose completion is
        // MAYBE. The pointer narrowed from it points into that object, which is why the release
        // comes last in the loop.
        _Nembro_Value made = _Nembro_SystemException::fromId(ids[kind]);
        const _Nembro_SystemException* e = _Nembro_SystemException::_narrowValue(made);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->minor(), kind);
        EXPECT_EQ(e->completed().status(), _Nembro_CompletionStatus::MAYBE);
        made.release();
    }
    // The version is part of the id: 1.1 does not match the entry that ends in 1.0, and the answer
    // is a value without an object instead of a near match.
    _Nembro_Value none = _Nembro_SystemException::fromId("IDL:CORBA/Transient:1.1");
    EXPECT_EQ(none.object(), nullptr);
    EXPECT_EQ(_Nembro_SystemException::fromId(_Nembro_String()).object(), nullptr);
}

TEST_F(SystemExceptionTest, BodyTravelsAsMinorThenCompletedAsUnsignedLongs)
{
    _Nembro_SystemException e(_Nembro_SystemException::Transient);
    e.setCompleted(_Nembro_CompletionStatus(_Nembro_CompletionStatus::NO));
    ByteOutStream out;
    ASSERT_EQ(out.write(e), 1);
    // Transient is 9 and NO is 1, each four octets with the low one first, with no id or length in
    // front.
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{9, 0, 0, 0, 1, 0, 0, 0}));

    // The octets hold 4 and then 0, which must come back as NonexistentObject and YES. The target
    // starts as Unknown, so an untouched minor would show.
    ByteInStream in({4, 0, 0, 0, 0, 0, 0, 0});
    _Nembro_SystemException back(_Nembro_SystemException::Unknown);
    ASSERT_EQ(in.read(back), 1);
    EXPECT_EQ(back.minor(), _Nembro_SystemException::NonexistentObject);
    EXPECT_EQ(back.completed().status(), _Nembro_CompletionStatus::YES);
}

TEST_F(SystemExceptionTest, MinorFromTheWireOutsideTheTableCountsAsSystemException)
{
    // The table ends at 12, so 13 is the first number outside it. 0xFFFFFFFF becomes -1 as a
    // signed minor, so a lookup that checked just the upper end would index before the table.
    for (uint32_t wire : {9999u, 13u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(wire);
        std::vector<uint8_t> body(8, 0);
        std::memcpy(body.data(), &wire, 4);
        ByteInStream in(body);
        _Nembro_SystemException e(_Nembro_SystemException::Unknown);
        ASSERT_EQ(in.read(e), 1);
        // The number itself is kept as received; just the id and the name fall back to the general
        // entry, so forwarding the exception loses nothing.
        EXPECT_EQ(static_cast<uint32_t>(e.minor()), wire);
        EXPECT_EQ(e.kindRepositoryId(), _Nembro_String("IDL:CORBA/SystemException:1.0"));
        EXPECT_EQ(_Nembro_SystemException::kindName(e.minor()), "SystemException");
    }
    // A body cut inside "completed" fails, keeping the minor already read.
    ByteInStream cut({9, 0, 0, 0, 2, 0});
    _Nembro_SystemException e(_Nembro_SystemException::Unknown);
    // Members are read straight into the object in order, so after a result of 0 it may be half
    // updated: minor is the new 9 although the read failed.
    EXPECT_EQ(cut.read(e), 0);
    EXPECT_EQ(e.minor(), _Nembro_SystemException::Transient);
}

TEST_F(SystemExceptionTest, ExceptionFaceAnswersFromTheTypeCode)
{
    _Nembro_SystemException e(_Nembro_SystemException::Internal);
    EXPECT_EQ(e.repositoryId(), _Nembro_String("IDL:omg.org/CORBA/SystemException:1.0"));
    EXPECT_EQ(e.typeName(), _Nembro_String("Nembro::SystemException"));
    EXPECT_EQ(e.memberCount(), 2u);
    EXPECT_EQ(e.memberName(0), _Nembro_String("minor"));
    // The type code describes minor as a signed long, while setMember below takes an unsigned long
    // for the same member.
    EXPECT_EQ(e.memberType(0).kind(), qv::tk_long);
    EXPECT_EQ(e.memberName(1), _Nembro_String("completed"));
    EXPECT_EQ(e.memberType(1), _Nembro_CompletionStatus::_typeCode());
    // An index past the last member gives a null name and a nil type, so callers can probe without
    // checking the count first.
    EXPECT_TRUE(e.memberName(2).is_null());
    EXPECT_TRUE(e.memberType(2).is_nil());
    EXPECT_EQ(e.exceptionCategory(), 2u);
}

TEST_F(SystemExceptionTest, SetMemberTakesOnlyValuesThatFit)
{
    _Nembro_SystemException e(_Nembro_SystemException::Unknown);
    // The values below are built on the addresses of these locals. Under Copy they stay the
    // caller's, so setMember must not free them.
    uint32_t seven = 7;
    int32_t asLong = 8;
    _Nembro_CompletionStatus yes(_Nembro_CompletionStatus::YES);
    EXPECT_EQ(e.setMember(0, _Nembro_Value::fromULong(&seven), qv::storage::Copy), 1);
    EXPECT_EQ(e.minor(), 7);
    // The match is by kind and not by range: 8 would fit in minor, but a signed long is refused.
    EXPECT_EQ(e.setMember(0, _Nembro_Value::fromLong(&asLong), qv::storage::Copy), 0);
    EXPECT_EQ(e.setMember(1, _Nembro_Value::fromObject(&yes), qv::storage::Copy), 1);
    EXPECT_EQ(e.completed().status(), _Nembro_CompletionStatus::YES);
    EXPECT_EQ(e.setMember(1, _Nembro_Value::fromULong(&seven), qv::storage::Copy), 0);
    EXPECT_EQ(e.setMember(2, _Nembro_Value::fromULong(&seven), qv::storage::Copy), 0);
    EXPECT_TRUE(e.getMember(2).isEmpty());

    // Mode 1 hands the storage over: it is freed once it has been taken (the
    // sanitizer build would report a leak or a double free).
    _Nembro_Value given;
    // The new unsigned long holds 0, so minor going from 7 to 0 proves that the value was read
    // before its storage was freed.
    given.newBasic(qv::tk_ulong);
    EXPECT_EQ(e.setMember(0, given, qv::storage::Take), 1);
    EXPECT_EQ(e.minor(), 0);
    _Nembro_Value status;
    // The factory makes a status of MAYBE, which differs from the YES set above, so the change is
    // visible.
    _Nembro_CompletionStatus::_staticBoundType().newValue(status);
    EXPECT_EQ(e.setMember(1, status, qv::storage::Take), 1);
    EXPECT_EQ(e.completed().status(), _Nembro_CompletionStatus::MAYBE);
}

TEST_F(SystemExceptionTest, RaiseWritesOnePerrorLineAndReturns)
{
    _Nembro_SystemException e(_Nembro_SystemException::BadParameter);
    ::testing::internal::CaptureStderr();
    // errno is set after the capture starts, because opening the capture file may change it, and
    // right before the call, because perror reports whatever errno holds then.
    errno = ENOENT;
    e._raise();
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, std::string("*thisraised, but not compiled +eh: ") + std::strerror(ENOENT) + "\n");
}

TEST_F(SystemExceptionTest, NarrowingFindsOnlySystemExceptions)
{
    _Nembro_SystemException e(_Nembro_SystemException::Marshaling);
    EXPECT_EQ(_Nembro_SystemException::_narrowException(&e), &e);
    EXPECT_EQ(_Nembro_SystemException::_narrowException(nullptr), nullptr);
    EXPECT_EQ(_Nembro_SystemException::_narrowValue(_Nembro_Value::fromObject(&e)), &e);
    TestRange notAnException;
    // A record is an object too, so this shows that narrowing checks the type instead of just
    // casting whatever object the value holds.
    EXPECT_EQ(_Nembro_SystemException::_narrowValue(_Nembro_Value::fromObject(&notAnException)), nullptr);
    EXPECT_EQ(_Nembro_SystemException::_narrowValue(_Nembro_Value()), nullptr);

    // The clone is a separate object owned by the returned value, hence the different address and
    // the release at the end.
    _Nembro_Value copy = e._clone();
    const _Nembro_SystemException* c = _Nembro_SystemException::_narrowValue(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, &e);
    EXPECT_EQ(c->minor(), _Nembro_SystemException::Marshaling);
    copy.release();
}

// An exception without members of its own, under the addressable type.
class EmptyException : public _Nembro_AddressableException {
public:
    uint32_t exceptionCategory() const override { return 1; }
    void _raise() const override {}
    int setMember(uint32_t, const _Nembro_Value&, int32_t) override { return 0; }
    _Nembro_Value getMember(uint32_t) const override { return {}; }
    // Answering with the bound type shared by addressable exceptions leaves this class unrelated
    // to system exceptions, so narrowing to one must give null.
    const _Nembro_BoundType& _boundType() const override { return _addressableBoundType(); }
    _Nembro_Value _clone() const override { return _Nembro_Value::fromObject(new (std::nothrow) EmptyException); }
};

TEST(ExceptionFace, ExceptionWithoutMembersTravelsAsNothing)
{
    EmptyException e;
    ByteOutStream out;
    EXPECT_EQ(out.write(e), 1);
    EXPECT_TRUE(out.bytes.empty());
    // The stream is empty, yet reading succeeds: with no members there is nothing to ask the
    // stream for.
    ByteInStream in({});
    EXPECT_EQ(in.read(e), 1);
    EXPECT_EQ(_Nembro_SystemException::_narrowException(&e), nullptr);
}

TEST(ExceptionFace, FromValueAnswersOnlyForExceptions)
{
    EmptyException e;
    _Nembro_SystemException s(_Nembro_SystemException::Unknown);
    TestRange record;
    uint32_t number = 0;
    // The cast names the base part of the object, whose address can differ from the object's own,
    // so the comparison must be made on the base pointer.
    EXPECT_EQ(_Nembro_ExceptionBase::_fromValue(_Nembro_Value::fromObject(&e)), static_cast<_Nembro_ExceptionBase*>(&e));
    EXPECT_EQ(_Nembro_ExceptionBase::_fromValue(_Nembro_Value::fromObject(&s)), static_cast<_Nembro_ExceptionBase*>(&s));
    EXPECT_EQ(_Nembro_ExceptionBase::_fromValue(_Nembro_Value()), nullptr);
    // A value can be of object type and still hold a null pointer; this must be noticed before the
    // object is asked for its type.
    EXPECT_EQ(_Nembro_ExceptionBase::_fromValue(_Nembro_Value::fromObject(nullptr)), nullptr);
    EXPECT_EQ(_Nembro_ExceptionBase::_fromValue(_Nembro_Value::fromObject(&record)), nullptr);
    EXPECT_EQ(_Nembro_ExceptionBase::_fromValue(_Nembro_Value::fromULong(&number)), nullptr);
}

// An enum that keeps no storage to read into and refuses numbers past its
// enumerators, so reading goes through setValue.
class CheckedEnum : public _Nembro_AddressableEnum {
public:
    uint32_t v = 0;
    // A refused number leaves v as it was: after 2 has been stored, 7 gives 0 and v stays 2.
    int setValue(uint32_t value) override { return value < 3 ? (v = value, 1) : 0; }
    uint32_t value() const override { return v; }
    const _Nembro_BoundType& _boundType() const override { return _Nembro_CompletionStatus::_staticBoundType(); }
    _Nembro_Value _clone() const override { return {}; }
};

TEST(EnumFace, NumberTravelsUncheckedAndReadsInPlaceOrThroughSetValue)
{
    // The enumerators run from 0 to 2, so 7 names none of them, but neither writing nor reading in
    // place checks that.
    _Nembro_CompletionStatus beyond(7);
    ByteOutStream out;
    ASSERT_EQ(out.write(beyond), 1);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{7, 0, 0, 0}));
    _Nembro_CompletionStatus back;
    ByteInStream in(out.bytes);
    ASSERT_EQ(in.read(back), 1);
    EXPECT_EQ(back.status(), 7);

    CheckedEnum checked;
    ByteInStream two({2, 0, 0, 0});
    EXPECT_EQ(two.read(checked), 1);
    EXPECT_EQ(checked.v, 2u);
    // These are the same octets that the completion status accepted above; here setValue's refusal
    // must become the result of the read.
    ByteInStream seven(out.bytes);
    EXPECT_EQ(seven.read(checked), 0);
    EXPECT_EQ(checked.v, 2u);
}

TEST(EnumFace, CompletionStatusTypeAndFactory)
{
    _Nembro_CompletionStatus s;
    EXPECT_EQ(s.repositoryId(), _Nembro_String("IDL:CORBA/completion_status/1.0"));
    EXPECT_EQ(s.typeName(), _Nembro_String("completion_status"));
    EXPECT_EQ(s.enumeratorCount(), 3u);
    EXPECT_EQ(s.enumeratorName(0), _Nembro_String("YES"));
    EXPECT_EQ(s.enumeratorName(2), _Nembro_String("MAYBE"));
    EXPECT_TRUE(s.enumeratorName(3).is_null());
    EXPECT_EQ(s._castById(_Nembro_EnumBase::classId()), static_cast<_Nembro_EnumBase*>(&s));
    EXPECT_EQ(s._narrow(_Nembro_AddressableEnum::_addressableBoundType()), static_cast<_Nembro_AddressableEnum*>(&s));

    _Nembro_Value made;
    _Nembro_CompletionStatus::_staticBoundType().newValue(made);
    const auto* m = static_cast<_Nembro_CompletionStatus*>(made.narrow(_Nembro_CompletionStatus::_staticBoundType()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->status(), _Nembro_CompletionStatus::MAYBE);
    made.release();
}

} // namespace

namespace {

TEST_F(SystemExceptionTest, BodyFromABigEndianPeerReadsThroughTheCdrStream)
{
    const unsigned char body[] = {0, 0, 0, 9, 0, 0, 0, 1};
    _IOP_SequenceInStream in(sizeof body, body);
    // Order 0 means the high octet comes first, and it must be set before the read. Taken the
    // other way round, 0, 0, 0, 9 would be 0x09000000 and not Transient.
    in.set_byte_order(0);
    _Nembro_SystemException e(_Nembro_SystemException::Unknown);
    ASSERT_EQ(in.read(e), 1);
    EXPECT_EQ(e.minor(), _Nembro_SystemException::Transient);
    EXPECT_EQ(e.completed().status(), _Nembro_CompletionStatus::NO);
}

} // namespace
