/*
 * Checks values whose types are known only from a type code at run time: structs, unions, enums,
 * sequences, arrays and exceptions, alone and inside an any. Small helpers build the type
 * descriptions, and Made has the mapping turn one into a generic value and releases it at the end
 * of its scope. marshal and unmarshal pass such values through the CDR streams, and the tests
 * compare the octets with ones written out by hand or read them back into a second value. Other
 * tests feed in types and lengths that cannot be satisfied and check that reading or writing fails
 * without harm to what was held.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "broker/core/any.h"
#include "broker/core/generic_array.h"
#include "broker/core/generic_enum.h"
#include "broker/core/generic_exception.h"
#include "broker/core/generic_sequence.h"
#include "broker/core/generic_struct.h"
#include "broker/core/generic_union.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/representation_list.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "tests/broker/core/byte_streams.h"
#include "tests/broker/core/test_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

// For writes that must succeed; tests that expect a failure use the stream directly. The octets
// are copied out because the stream goes away on return.
Bytes marshal(_Nembro_TxType& value)
{
    _IOP_SequenceOutStream out(64);
    EXPECT_EQ(out.write(value), 1);
    return Bytes(out.octets(), out.octets() + out.octet_count());
}

// Returns the stream's answer instead of checking it, since many callers expect 0.
int unmarshal(const Bytes& wire, _Nembro_TxType& value)
{
    _IOP_SequenceInStream in(static_cast<int32_t>(wire.size()), wire.data());
    return in.read(value);
}

// Lays each word out with its lowest octet first, whatever the host's own order: 1000 is 0x3E8 and
// becomes E8 03 00 00.
Bytes ulongs(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

// Counted descriptions with owned arrays, as a received type code has them.
_Nembro_TypeRef structOf(std::initializer_list<_Nembro_TypeRef> types, const char* id = "IDL:G:1.0")
{
    const auto n = static_cast<uint32_t>(types.size());
    auto* names = new _Nembro_String[n];
    auto* typeArray = new _Nembro_TypeRef[n];
    uint32_t k = 0;
    for (const _Nembro_TypeRef& t : types) {
        // Members share one name, as the tests address them by index.
        names[k] = "m";
        typeArray[k++] = t;
    }
    return _Nembro_TypeRef(new _Nembro_IDL_StructType(id, "G", n, names, typeArray, 1, 1));
}

// Label i selects member i, so there must be as many labels as types: the label array is sized by
// the types. A default index of -1 means that there is no default member.
_Nembro_TypeRef unionOf(const _Nembro_TypeRef& discriminator, int32_t defaultIndex,
                        std::initializer_list<int32_t> labels, std::initializer_list<_Nembro_TypeRef> types)
{
    const auto n = static_cast<uint32_t>(types.size());
    auto* names = new _Nembro_String[n];
    auto* labelArray = new int32_t[n];
    auto* typeArray = new _Nembro_TypeRef[n];
    uint32_t k = 0;
    for (int32_t l : labels) labelArray[k++] = l;
    k = 0;
    for (const _Nembro_TypeRef& t : types) typeArray[k++] = t;
    return _Nembro_TypeRef(new _Nembro_IDL_UnionType("IDL:V:1.0", "V", discriminator, defaultIndex, n, labelArray,
                                                     names, typeArray, 1, 1));
}

// A generic value made by the QVL mapping for a bare type code, held by the
// fixture and released with it.
template <class Generic>
struct Made {
    _Nembro_Value value;
    Generic* generic = nullptr;

    explicit Made(const _Nembro_TypeRef& type)
    {
        // Flag 0 and no factory leave the choice of class to the mapping, which goes by the type
        // code.
        _QVL_Mapping::instance().bindType(type, 0, nullptr).newValue(value);
        generic = static_cast<Generic*>(value.castById(Generic::classId()));
        // An ASSERT cannot be used in a constructor because it returns a value-less result from
        // the function, so a wrong class is only recorded here.
        EXPECT_NE(generic, nullptr);
    }
    ~Made() { value.release(); }
    Generic* operator->() const { return generic; }
};

// After a failed check it returns 0 so that the test can go on. 0 is also what a fresh long holds,
// so the failed check is what tells the two apart.
int32_t heldLong(const _Nembro_Value& v)
{
    const void* p = v.getBasicConst(qv::tk_long);
    EXPECT_NE(p, nullptr);
    return p ? *static_cast<const int32_t*>(p) : 0;
}

// Writes through the pointer into the value itself, so the struct, union or sequence that holds it
// changes too. A failed ASSERT leaves only this function, not the calling test.
void setLong(const _Nembro_Value& v, int32_t n)
{
    auto* p = static_cast<int32_t*>(v.getBasic(qv::tk_long));
    ASSERT_NE(p, nullptr);
    *p = n;
}

// An alias type: the QVL mapping makes no value for it.
_Nembro_TypeRef aliasType() { return _Nembro_TypeRef(new _Nembro_IDL_AliasType(1)); }

TEST(GenericStruct, HoldsDefaultMembersMarshalsAndReadsBack)
{
    const _Nembro_TypeRef type = structOf({_tc_long, _tc_long, _tc_long});
    Made<_Nembro_GenericStruct> s(type);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(heldLong(s->getMember(i)), 0);
    // Three longs of four octets each, with nothing before or between them.
    EXPECT_EQ(marshal(*s.generic), Bytes(12, 0));

    for (uint32_t i = 0; i < 3; ++i) setLong(s->memberRef(i), static_cast<int32_t>(i) + 1);
    const Bytes wire = marshal(*s.generic);
    EXPECT_EQ(wire, ulongs({1, 2, 3}));
    Made<_Nembro_GenericStruct> back(type);
    ASSERT_EQ(unmarshal(wire, *back.generic), 1);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(heldLong(back->getMember(i)), static_cast<int32_t>(i) + 1);

    _Nembro_Value copy = s->_clone();
    auto* c = static_cast<_Nembro_GenericStruct*>(copy.castById(_Nembro_GenericStruct::classId()));
    ASSERT_NE(c, nullptr);
    // The clone must hold member values of its own; equal octets alone would not show that.
    EXPECT_NE(c->getMember(0), s->getMember(0));
    EXPECT_EQ(marshal(*c), wire);
    // This value is not held by a Made, so the test has to release it.
    copy.release();
}

TEST(GenericStruct, SetMemberChecksTypeAndIndexAndReleasesWhatItReplaces)
{
    Made<_Nembro_GenericStruct> s(structOf({_tc_long, _tc_short}));
    // An unsigned long is as wide as the long member, but its kind differs, so it is refused and
    // the member keeps its 0.
    uint32_t wrong = 9;
    EXPECT_EQ(s->setMember(0, _Nembro_Value::fromULong(&wrong), qv::storage::Copy), 0);
    EXPECT_EQ(heldLong(s->getMember(0)), 0);
    int32_t right = 44;
    // Index 2 is one past the last member.
    EXPECT_EQ(s->setMember(2, _Nembro_Value::fromLong(&right), qv::storage::Copy), 0);
    // Replaced twice: the leak checker sees the first copy released.
    ASSERT_EQ(s->setMember(0, _Nembro_Value::fromLong(&right), qv::storage::Copy), 1);
    ASSERT_EQ(s->setMember(0, _Nembro_Value::fromLong(&right), qv::storage::Copy), 1);
    EXPECT_NE(s->getMember(0).getBasic(qv::tk_long), &right);
    EXPECT_EQ(heldLong(s->getMember(0)), 44);
    // Giving a member the value it already holds must succeed without releasing it, or the struct
    // would be left with a freed value.
    EXPECT_EQ(s->setMember(0, s->getMember(0), qv::storage::Take), 1);
}

TEST(GenericStruct, AMemberTheMappingCannotMakeFailsToMarshalAndToUnmarshal)
{
    Made<_Nembro_GenericStruct> s(structOf({_tc_long, aliasType()}));
    EXPECT_TRUE(s->getMember(1).isEmpty());
    _IOP_SequenceOutStream out(64);
    EXPECT_EQ(out.write(*s.generic), 0);
    // Nothing is read for the member, so the read must not pass as whole.
    EXPECT_EQ(unmarshal(ulongs({1, 2}), *s.generic), 0);
    // Members without a wire form read nothing and are whole.
    const _Nembro_TypeRef null(new _Nembro_IDL_SimpleType(qv::tk_null, 1));
    // The null member takes no octets, so the four octets of the long are enough for the whole
    // struct.
    Made<_Nembro_GenericStruct> withNull(structOf({_tc_long, null}));
    EXPECT_EQ(unmarshal(ulongs({1}), *withNull.generic), 1);
}

TEST(GenericStruct, ATypeThatContainsItselfStopsAtTheNestingLimit)
{
    // struct S { S inner; } as a hostile peer could send it.
    auto* names = new _Nembro_String[1];
    auto* types = new _Nembro_TypeRef[1];
    // Built by hand, because structOf needs its member types to exist beforehand and here the
    // member is the struct itself.
    auto* self = new _Nembro_IDL_StructType("IDL:S:1.0", "S", 1, names, types, 1, 1);
    _Nembro_TypeRef type(self);
    // The description now holds a reference to itself.
    types[0] = type;
    {
        Made<_Nembro_GenericStruct> s(type);
        _IOP_SequenceOutStream out(64);
        EXPECT_EQ(out.write(*s.generic), 0);
        Made<_Nembro_GenericStruct> target(type);
        // S has no primitive member, so reading it uses up no octets. The 64 octets cannot run
        // out, and only the nesting limit ends the descent.
        EXPECT_EQ(unmarshal(Bytes(64, 0), *target.generic), 0);
    }
    // The reference in types[0] would keep the count above zero for good. This breaks the cycle so
    // that the description can be freed, and it comes after the block because the values in it
    // still use the type.
    self->forgetTypes();
}

// The expected state of a new union; an index of -1 means that no member is active.
struct UnionStart {
    const char* name;
    _Nembro_TypeRef type;
    int32_t index;
    int32_t discriminator;
};

TEST(GenericUnion, StartState)
{
    // A new union takes the first member that is not the default, with its label as discriminator:
    // with member 0 the default, labels 5 and 7 give member 1 and 7. A default that stands alone
    // is taken with its own label. If the chosen member cannot be made, the next is not tried, and
    // the union starts with index -1 and discriminator 0.
    const UnionStart cases[] = {
        {"labels 1 and 2, no default", unionOf(_tc_long, -1, {1, 2}, {_tc_long, _tc_short}), 0, 1},
        {"member 0 the default", unionOf(_tc_long, 0, {5, 7}, {_tc_long, _tc_short}), 1, 7},
        {"a lone default member", unionOf(_tc_long, 0, {5}, {_tc_long}), 0, 5},
        {"no members", unionOf(_tc_long, -1, {}, {}), -1, 0},
        {"a first member that cannot be made", unionOf(_tc_long, -1, {3, 4}, {aliasType(), _tc_long}), -1, 0},
    };
    for (const UnionStart& c : cases) {
        SCOPED_TRACE(c.name);
        Made<_Nembro_GenericUnion> u(c.type);
        EXPECT_EQ(u->memberIndex(), c.index);
        EXPECT_EQ(u->discriminator(), c.discriminator);
        EXPECT_EQ(u->value().isEmpty(), c.index < 0);
    }
}

TEST(GenericUnion, DiscriminatorSelectsAndMemberRefSwitches)
{
    const _Nembro_TypeRef type = unionOf(_tc_short, -1, {-1, 2}, {_tc_long, _tc_long});
    Made<_Nembro_GenericUnion> u(type);
    ASSERT_EQ(u->setDiscriminator(2), 1);
    EXPECT_EQ(u->memberIndex(), 1);
    setLong(u->value(), 77);
    // A short discriminator then the long member.
    const Bytes wire = marshal(*u.generic);
    // Octets 2 and 3 are padding that brings the long to offset 4.
    EXPECT_EQ(wire, (Bytes{2, 0, 0, 0, 77, 0, 0, 0}));
    Made<_Nembro_GenericUnion> back(type);
    ASSERT_EQ(unmarshal(wire, *back.generic), 1);
    EXPECT_EQ(back->memberIndex(), 1);
    EXPECT_EQ(heldLong(back->value()), 77);

    // No label and no default member: none active, the discriminator alone.
    ASSERT_EQ(u->setDiscriminator(9), 1);
    EXPECT_EQ(u->memberIndex(), -1);
    EXPECT_EQ(marshal(*u.generic), (Bytes{9, 0}));

    // Asking for a member that is not active makes it with its default value and sets the
    // discriminator to its label, here -1.
    const _Nembro_Value made = u->memberRef(0);
    EXPECT_EQ(heldLong(made), 0);
    EXPECT_EQ(u->memberIndex(), 0);
    EXPECT_EQ(u->discriminator(), -1);
    // An index past the last member yields an empty value and leaves the active member alone.
    EXPECT_TRUE(u->memberRef(2).isEmpty());
    EXPECT_EQ(u->value(), made);

    int32_t given = 5;
    ASSERT_EQ(u->setMember(1, _Nembro_Value::fromLong(&given), qv::storage::Copy), 1);
    EXPECT_EQ(u->memberIndex(), 1);
    EXPECT_EQ(u->discriminator(), 2);
    uint32_t wrong = 1;
    // A wrong kind and a wrong index are both refused before anything is switched, so member 1
    // stays active.
    EXPECT_EQ(u->setMember(0, _Nembro_Value::fromULong(&wrong), qv::storage::Copy), 0);
    EXPECT_EQ(u->setMember(-1, _Nembro_Value::fromLong(&given), qv::storage::Copy), 0);
    EXPECT_EQ(u->memberIndex(), 1);

    _Nembro_Value copy = u->_clone();
    auto* c = static_cast<_Nembro_GenericUnion*>(copy.castById(_Nembro_GenericUnion::classId()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(marshal(*c), marshal(*u.generic));
    copy.release();
}

TEST(GenericUnion, SetValueStoresTheGivenDiscriminator)
{
    Made<_Nembro_GenericUnion> u(unionOf(_tc_long, 1, {1, 0}, {_tc_long, _tc_long}));
    int32_t given = 6;
    // 42 matches no label and so selects the default member 1. The union keeps 42 and sends it,
    // instead of the 0 that is listed as that member's label.
    ASSERT_EQ(u->setValue(42, _Nembro_Value::fromLong(&given), qv::storage::Copy), 1);
    EXPECT_EQ(u->memberIndex(), 1);
    EXPECT_EQ(u->discriminator(), 42);
    EXPECT_EQ(marshal(*u.generic), ulongs({42, 6}));
    ASSERT_EQ(u->setValue(1, _Nembro_Value::fromLong(&given), qv::storage::Copy), 1);
    EXPECT_EQ(u->memberIndex(), 0);
    EXPECT_EQ(u->discriminator(), 1);
}

TEST(GenericUnion, AFailedSelectionLeavesNoMemberActive)
{
    Made<_Nembro_GenericUnion> u(unionOf(_tc_long, -1, {1, 2}, {_tc_long, aliasType()}));
    ASSERT_EQ(u->memberIndex(), 0);
    // Label 2 leads to the alias member, for which no value can be made. The old member is given
    // up all the same while the discriminator stays at 1, so the index, not the discriminator,
    // tells whether a member is active.
    EXPECT_EQ(u->setDiscriminator(2), 0);
    EXPECT_EQ(u->memberIndex(), -1);
    EXPECT_EQ(u->discriminator(), 1);
    EXPECT_TRUE(u->value().isEmpty());
}

TEST(GenericEnum, AnyNumberTravelsAndClonesUnchanged)
{
    auto* names = new _Nembro_String[2]{"A", "B"};
    const _Nembro_TypeRef type(new _Nembro_IDL_EnumType("IDL:E:1.0", "E", 2, names, 1, 1));
    Made<_Nembro_GenericEnum> e(type);
    EXPECT_EQ(e->value(), 0u);
    // Only two enumerators exist, yet 1000 is accepted and kept: the number is not checked against
    // them.
    ASSERT_EQ(unmarshal(ulongs({1000}), *e.generic), 1);
    EXPECT_EQ(e->value(), 1000u);
    EXPECT_EQ(marshal(*e.generic), ulongs({1000}));
    _Nembro_Value copy = e->_clone();
    auto* c = static_cast<_Nembro_GenericEnum*>(copy.castById(_Nembro_GenericEnum::classId()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value(), 1000u);
    EXPECT_EQ(c->enumeratorCount(), 2u);
    EXPECT_EQ(c->repositoryId(), _Nembro_String("IDL:E:1.0"));
    copy.release();
}

TEST(GenericSequence, SetLengthKeepsReleasesAndAdds)
{
    const _Nembro_TypeRef type(new _Nembro_IDL_SequenceType(_tc_long, 0, 1));
    Made<_Nembro_GenericSequence> s(type);
    EXPECT_EQ(s->length(), 0u);
    EXPECT_EQ(marshal(*s.generic), ulongs({0}));

    ASSERT_EQ(s->setLength(5), 1);
    for (uint32_t i = 0; i < 5; ++i) setLong(s->elementRef(i), static_cast<int32_t>(i) + 10);
    // Kept to check later that these two elements are still the same objects, not just equal ones.
    const _Nembro_Value first = s->getElement(0), second = s->getElement(1);
    // The steps run in order on one sequence. Cutting it from 5 to 2 releases the last three
    // elements, so growing back to 5 gives 0 there instead of 12, 13 and 14.
    struct Step {
        uint32_t length;
        std::vector<int32_t> values;
    } steps[] = {
        {5, {10, 11, 12, 13, 14}},
        {2, {10, 11}},
        {5, {10, 11, 0, 0, 0}},
        {0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.length);
        ASSERT_EQ(s->setLength(step.length), 1);
        ASSERT_EQ(s->length(), step.length);
        for (uint32_t i = 0; i < step.length; ++i) EXPECT_EQ(heldLong(s->getElement(i)), step.values[i]);
        // Only while the length has stayed at 2 or more do the kept values still refer to live
        // elements; the last step releases them.
        if (step.length >= 2) {
            EXPECT_EQ(s->getElement(0), first);
            EXPECT_EQ(s->getElement(1), second);
        }
        EXPECT_TRUE(s->getElement(step.length).isEmpty());
    }

    Made<_Nembro_GenericSequence> back(type);
    ASSERT_EQ(unmarshal(ulongs({3, 7, 8, 9}), *back.generic), 1);
    ASSERT_EQ(back->length(), 3u);
    EXPECT_EQ(heldLong(back->getElement(2)), 9);
    // The count claims 0x7FFFFFFF elements with only four octets behind it. The read fails before
    // the sequence is resized, so the three elements from before remain.
    EXPECT_EQ(unmarshal(ulongs({0x7FFFFFFF, 1}), *back.generic), 0);
    EXPECT_EQ(back->length(), 3u);
}

TEST(GenericArray, HoldsItsLengthOfElementsAndNoCount)
{
    const _Nembro_TypeRef type(new _Nembro_IDL_ArrayType(_tc_long, 4, 1));
    Made<_Nembro_GenericArray> a(type);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(heldLong(a->getElement(i)), 0);
    EXPECT_TRUE(a->getElement(4).isEmpty());
    // Four longs and no count in front, unlike a sequence: the length is part of the type.
    EXPECT_EQ(marshal(*a.generic), Bytes(16, 0));
    ASSERT_EQ(unmarshal(ulongs({1, 2, 3, 4}), *a.generic), 1);
    EXPECT_EQ(heldLong(a->getElement(3)), 4);

    // A length that the octets cannot hold sizes nothing.
    const _Nembro_TypeRef huge(new _Nembro_IDL_ArrayType(_tc_long, 0x7FFFFFFF, 1));
    Made<_Nembro_GenericArray> hostile(huge);
    EXPECT_EQ(unmarshal(Bytes(40, 0), *hostile.generic), 0);
}

// Binds arrays to the generic array and longs to a factory that counts the
// values it makes.
class CountingMapping : public _Nembro_Mapping {
public:
    // Not set back anywhere, so another test that uses this mapping would have to compare
    // differences.
    static inline int madeLongs = 0;

    CountingMapping() : _Nembro_Mapping("Counting", 1.0) {}
    _Nembro_BoundType& bind(_Nembro_BoundType& out, const _Nembro_TypeRef& typeCode, int32_t flag,
                            _Nembro_BoundType::Factory) override
    {
        // Whatever is not a long gets the generic array's factory, so this mapping serves arrays
        // of longs only. The mapping passes itself to the bound type, and the array's elements
        // come to makeLong through it.
        const bool isLong = typeCode.kind() == qv::tk_long;
        out = _Nembro_BoundType(typeCode, this, flag, isLong ? makeLong : _Nembro_GenericArray::_factory);
        return out;
    }

private:
    static _Nembro_Value& makeLong(_Nembro_Value& out, const _Nembro_BoundType&)
    {
        ++madeLongs;
        out.newBasic(qv::tk_long);
        return out;
    }
};

TEST(GenericArray, WhereTheStreamCannotSayWhatIsLeftElementsAreMadeAsTheirOctetsArrive)
{
    CountingMapping mapping;
    // The type claims 1048576 elements, far more than the stream will deliver.
    const _Nembro_TypeRef type(new _Nembro_IDL_ArrayType(_tc_long, 1u << 20, 1));
    _Nembro_Value value;
    mapping.bindType(type, 0, nullptr).newValue(value);
    auto* a = static_cast<_Nembro_GenericArray*>(value.castById(_Nembro_GenericArray::classId()));
    ASSERT_NE(a, nullptr);
    // With `knowsEnd` false the stream cannot say how much is left, so the array cannot refuse its
    // length up front.
    ByteInStream blind(ulongs({1, 2, 3}), false);
    // Three longs are there, and the read fails on the fourth.
    EXPECT_EQ(blind.read(*a), 0);
    // Made in room that doubles as they arrive: three came, room for four.
    EXPECT_EQ(CountingMapping::madeLongs, 4);
    value.release();
}

TEST(GenericException, CategoryMembersCloneAndRaise)
{
    auto* names = new _Nembro_String[1]{"code"};
    auto* types = new _Nembro_TypeRef[1]{_tc_long};
    const _Nembro_TypeRef type(new _Nembro_IDL_ExceptType("IDL:X:1.0", "X", 1, names, types, 1, 1));
    Made<_Nembro_GenericException> x(type);
    EXPECT_EQ(x->exceptionCategory(), 1u);
    // Only the member is read; no repository id comes before it.
    ASSERT_EQ(unmarshal(ulongs({31}), *x.generic), 1);
    _Nembro_Value copy = x->_clone();
    auto* c = static_cast<_Nembro_GenericException*>(copy.castById(_Nembro_GenericException::classId()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->exceptionCategory(), 1u);
    EXPECT_EQ(heldLong(c->getMember(0)), 31);
    copy.release();

    testing::internal::CaptureStderr();
    // Raising a generic exception prints a line and returns, so the test simply goes on.
    x->_raise();
    const std::string line = testing::internal::GetCapturedStderr();
    // An rfind from position 0 that yields 0 means that the line starts with this text; what
    // follows is left open.
    EXPECT_EQ(line.rfind(" Nembro::GenericException raised, but not compiled +eh: ", 0), 0u);
    EXPECT_EQ(line.back(), '\n');
}

TEST(GenericException, ARegisteredRepositoryIdBindsToItsClassInstead)
{
    // Descriptions are built from arrays of type references or of pointers to them, so the cast
    // says which kind this null pointer is.
    const _Nembro_TypeRef type(new _Nembro_IDL_ExceptType("IDL:test/Registered:1.0", "Registered", 0, nullptr,
                                                          static_cast<_Nembro_TypeRef*>(nullptr), 1, 1));
    // The entry uses the same factory that an unregistered exception gets, so the test compares
    // whole bound types instead of factories.
    const _Nembro_BoundType registered(type, &_QVL_Mapping::instance(), 1, _Nembro_GenericException::_factory);
    // The registry is shared and the entry is not removed afterwards, so this id must stay
    // reserved for this test.
    ASSERT_EQ(_QVL_RepresentationList::registry().add("IDL:test/Registered:1.0", registered), 1);
    const _Nembro_BoundType bound = _QVL_Mapping::instance().bindType(type, 0, nullptr);
    EXPECT_TRUE(bound == registered);

    const _Nembro_TypeRef other(new _Nembro_IDL_ExceptType("IDL:test/Unknown:1.0", "Unknown", 0, nullptr,
                                                       static_cast<_Nembro_TypeRef*>(nullptr), 1, 1));
    EXPECT_EQ(_QVL_Mapping::instance().bindType(other, 0, nullptr).factory(), &_Nembro_GenericException::_factory);
}

TEST(AnyWithGenericContent, AStructReadAsGenericConvertsOnNarrow)
{
    // Lives on the stack, so the any below has to store a copy.
    TestRange range;
    range.minimum(-8);
    range.maximum(900);
    _QVL_Any sent;
    ASSERT_EQ(sent.setValue(_Nembro_Value::fromObject(&range), qv::storage::Copy), 1);
    const Bytes wire = marshal(sent);

    _QVL_Any any;
    ASSERT_EQ(unmarshal(wire, any), 1);
    ASSERT_NE(any.value().castById(_Nembro_GenericStruct::classId()), nullptr);
    // The generic content narrows only to addressable bound types.
    EXPECT_EQ(any._narrow(any.boundType()), nullptr);
    EXPECT_EQ(any._narrow(_QVL_Sequence<uint32_t>::_staticBoundType()), nullptr);
    // The failed narrowing attempts must leave the generic content in place, or the conversion
    // below would have nothing to work from.
    ASSERT_NE(any.value().castById(_Nembro_GenericStruct::classId()), nullptr);

    // A successful narrow replaces the generic struct in the any with a TestRange of the same
    // contents. Pointers to the generic struct must not be used after this, while later narrowing
    // returns the converted object itself.
    auto* converted = static_cast<TestRange*>(any._narrow(TestRange::_staticBoundType()));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->minimum(), -8);
    EXPECT_EQ(converted->maximum(), 900u);
    EXPECT_EQ(any.value().narrow(TestRange::_staticBoundType()), converted);
    EXPECT_EQ(any.value().castById(_Nembro_GenericStruct::classId()), nullptr);
}

TEST(AnyWithGenericContent, EveryGenericKindRoundTripsInsideAnAny)
{
    auto* enumNames = new _Nembro_String[1]{"only"};
    const _Nembro_TypeRef seq(new _Nembro_IDL_SequenceType(_tc_short, 0, 1));
    const _Nembro_TypeRef arr(new _Nembro_IDL_ArrayType(_tc_octet, 3, 1));
    const _Nembro_TypeRef en(new _Nembro_IDL_EnumType("IDL:E:1.0", "E", 1, enumNames, 1, 1));
    // The union's only member, under label 4, is a sequence, so the struct nests one generic kind
    // inside another.
    const _Nembro_TypeRef un = unionOf(_tc_ulong, -1, {4}, {seq});
    const _Nembro_TypeRef outer = structOf({seq, arr, en, un});
    Made<_Nembro_GenericStruct> s(outer);
    // Reached through the sequence's base class, and given two elements so that the wire carries
    // more than a count of 0.
    static_cast<_Nembro_AddressableSequence*>(s->getMember(0).castById(_Nembro_AddressableSequence::classId()))
        ->setLength(2);
    _QVL_Any any;
    // Stored as a copy because `s` still owns its value and releases it.
    ASSERT_EQ(any.setValue(s.value, qv::storage::Copy), 1);
    const Bytes wire = marshal(any);

    _QVL_Any back;
    ASSERT_EQ(unmarshal(wire, back), 1);
    EXPECT_TRUE(back.typeRef() == outer);
    // The reader knew nothing but the type code sent along, so identical octets show that each
    // nested member came through without checking them one by one.
    EXPECT_EQ(marshal(back), wire);
}

} // namespace
