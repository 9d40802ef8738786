/*
 * Checks type references together with the descriptions they point to: structural equality,
 * reference counting, access to parameters, class casts, and the bound types that tie a type to a
 * mapping. Counted descriptions are made with new and freed by their last reference, while those
 * on the stack are made uncounted so that no reference deletes them. A cycle built by hand from
 * counted references does not free itself, so the tests cut it before the references go. The last
 * test treats a reference itself as a value that can be cloned, narrowed and made by a factory.
 */
#include <gtest/gtest.h>

#include <new>

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/primitive.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/value.h"
#include "tests/broker/core/byte_streams.h"

namespace {

// A struct description with owned arrays of member names and types.
_Nembro_IDL_StructType* newStruct(const char* id, std::initializer_list<const char*> names,
                                  std::initializer_list<_Nembro_TypeRef> types, _Nembro_TypeRef** typesOut = nullptr)
{
    // The size comes from the names alone, so types must not hold more entries than names; missing
    // ones would stay nil.
    const uint32_t n = static_cast<uint32_t>(names.size());
    auto* nameArray = new _Nembro_String[n];
    auto* typeArray = new _Nembro_TypeRef[n];
    uint32_t k = 0;
    for (const char* name : names) nameArray[k++] = name;
    k = 0;
    for (const _Nembro_TypeRef& t : types) typeArray[k++] = t;
    // The array belongs to the description, so the pointer handed out is good just as long as the
    // description lives.
    if (typesOut) *typesOut = typeArray;
    // The last two arguments make the description counted and let it own both arrays, so the
    // caller has nothing to delete.
    return new _Nembro_IDL_StructType(id, "S", n, nameArray, typeArray, 1, 1);
}

// A received-style recursive type: struct S { sequence<S> next; }. The caller
// breaks the cycle by resetting *link before the references go.
_Nembro_TypeRef recursiveStruct(_Nembro_TypeRef** link)
{
    // The member starts out nil because the sequence needs a reference to the struct, which has to
    // exist first; the link then lets the member be filled in afterwards.
    _Nembro_IDL_StructType* s = newStruct("IDL:S:1.0", {"next"}, {_Nembro_TypeRef()}, link);
    _Nembro_TypeRef ref(s);
    (*link)[0] = _Nembro_TypeRef(new _Nembro_IDL_SequenceType(ref, 0, 1));
    return ref;
}

TEST(TypeRef, StructuralEqualityIncludesIdsAndNames)
{
    // The first two are built separately and share no struct description, so their equality comes
    // from the contents. Each of the next four changes a single aspect: id, member name, member
    // type or member count.
    _Nembro_TypeRef a(newStruct("IDL:S:1.0", {"x", "y"}, {_tc_long, _tc_ulong}));
    _Nembro_TypeRef b(newStruct("IDL:S:1.0", {"x", "y"}, {_tc_long, _tc_ulong}));
    _Nembro_TypeRef otherId(newStruct("IDL:T:1.0", {"x", "y"}, {_tc_long, _tc_ulong}));
    _Nembro_TypeRef otherName(newStruct("IDL:S:1.0", {"x", "z"}, {_tc_long, _tc_ulong}));
    _Nembro_TypeRef otherType(newStruct("IDL:S:1.0", {"x", "y"}, {_tc_long, _tc_long}));
    _Nembro_TypeRef fewer(newStruct("IDL:S:1.0", {"x"}, {_tc_long}));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != otherId);
    EXPECT_TRUE(a != otherName);
    EXPECT_TRUE(a != otherType);
    EXPECT_TRUE(a != fewer);
    EXPECT_TRUE(a != _tc_long);
}

TEST(TypeRef, RecursiveTypesCompareWithoutEndlessRecursion)
{
    _Nembro_TypeRef* link1 = nullptr;
    _Nembro_TypeRef* link2 = nullptr;
    _Nembro_TypeRef* link3 = nullptr;
    _Nembro_TypeRef r1 = recursiveStruct(&link1);
    _Nembro_TypeRef r2 = recursiveStruct(&link2);
    _Nembro_TypeRef r3 = recursiveStruct(&link3);
    EXPECT_TRUE(r1 == r1);
    EXPECT_TRUE(r1 == r2);
    // The element type of the member is the struct itself.
    auto* seq = _Nembro_IDL_SequenceType::cast(_Nembro_IDL_StructType::cast(r1.type())->memberType(0).type());
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->elementType().type(), r1.type());
    // Id and member name still match those of r1, so the difference is found just by comparing the
    // element types inside the cycle. The assignment also cuts r3's own cycle.
    link3[0] = _Nembro_TypeRef(new _Nembro_IDL_SequenceType(_tc_long, 0, 1));
    EXPECT_TRUE(r1 != r3);
    // This must run while r1 to r3 are alive, because the links point into arrays that their
    // structs own.
    for (_Nembro_TypeRef* link : {link1, link2, link3}) link[0] = _Nembro_TypeRef();
}

TEST(TypeRef, NilReferenceAndTheNullDescription)
{
    _Nembro_TypeRef nil;
    EXPECT_EQ(nil.kind(), 0);
    ASSERT_NE(nil.type(), nullptr);
    EXPECT_EQ(nil.type()->kind(), 0);
    EXPECT_EQ(nil.type()->paramCount(), 0);
    // Nil references share one description of kind 0, so type() can be used without a null check.
    EXPECT_EQ(nil.type(), _Nembro_TypeRef().type());
    EXPECT_TRUE(nil == _Nembro_TypeRef());
    // A nil reference differs from a reference to a description of kind 0.
    _Nembro_IDL_SimpleType null(0, 0);
    EXPECT_TRUE(nil != _Nembro_TypeRef(&null));
}

TEST(TypeRef, CountsOnlyCountedDescriptions)
{
    _Nembro_IDL_SimpleType fixed(qv::tk_long, 0);
    {
        _Nembro_TypeRef a(&fixed);
        _Nembro_TypeRef b = a;
        _Nembro_TypeRef c;
        c = b;
        // Three references exist here and the count is still 0. That is what allows a description
        // on the stack: no release can delete it.
        EXPECT_EQ(fixed.references(), 0);
    }
    auto* counted = new _Nembro_IDL_SimpleType(qv::tk_long, 1);
    _Nembro_TypeRef a(counted);
    {
        _Nembro_TypeRef b = a;
        EXPECT_EQ(counted->references(), 2);
        // Assigning a reference to itself must leave the count balanced.
        b = b;
        EXPECT_EQ(counted->references(), 2);
    }
    EXPECT_EQ(counted->references(), 1);
    a = _tc_long; // the last release deletes it; the leak checker sees otherwise
}

TEST(IdlTypes, UnionParametersFollowTheMemberPattern)
{
    auto* labels = new int32_t[3]{-1, 2, 7};
    auto* names = new _Nembro_String[3]{"a", "b", "c"};
    auto* types = new _Nembro_TypeRef[3]{_tc_long, _tc_short, _tc_octet};
    // The description is on the stack and so uncounted, but it owns the three arrays made with
    // new.
    _Nembro_IDL_UnionType u("IDL:U:1.0", "U", _tc_short, 1, 3, labels, names, types, 0, 1);
    // Five parameters come first and each member adds a label, a name and a type: 5 + 3 * 3 = 14.
    // Member 0 therefore takes indexes 5, 6 and 7.
    EXPECT_EQ(u.paramCount(), 14);
    EXPECT_EQ(u.parameter(5).kind(), _Nembro_TypeParam::Long);
    EXPECT_EQ(u.label(0), -1);
    EXPECT_EQ(u.parameter(6).kind(), _Nembro_TypeParam::String);
    EXPECT_EQ(u.parameter(7).kind(), _Nembro_TypeParam::TypeRef);
    // The answer past the end is 0, which is also a possible label, so a caller has to check
    // memberCount instead of the result.
    EXPECT_EQ(u.label(3), 0);
    EXPECT_TRUE(u.memberName(3).is_null());
    EXPECT_TRUE(u.memberType(3).is_nil());
    EXPECT_EQ(u.parameter(-1).kind(), _Nembro_TypeParam::None);

    _Nembro_IDL_UnionType empty(1);
    EXPECT_EQ(empty.defaultIndex(), -1);
    EXPECT_EQ(empty.memberCount(), 0u);
    EXPECT_EQ(empty.paramCount(), 5);
}

TEST(IdlTypes, ParametersPastTheEndAndNegativeIndexes)
{
    _Nembro_IDL_StringType s(0, 0);
    _Nembro_IDL_SequenceType q(_tc_octet, 0, 0);
    _Nembro_IDL_EnumType e(0);
    for (int32_t index : {-5, -1}) {
        EXPECT_EQ(s.parameter(index).kind(), _Nembro_TypeParam::None);
        EXPECT_EQ(q.parameter(index).kind(), _Nembro_TypeParam::None);
        EXPECT_EQ(e.parameter(index).kind(), _Nembro_TypeParam::None);
    }
    // A string has one parameter and a sequence two, so 1 and 2 are the first indexes past their
    // ends.
    EXPECT_EQ(s.parameter(1).kind(), _Nembro_TypeParam::None);
    EXPECT_EQ(q.parameter(2).kind(), _Nembro_TypeParam::None);
    EXPECT_EQ(e.parameter(3).kind(), _Nembro_TypeParam::String); // the nil name of enumerator 0

    // The cast picks a constructor: member types can be given as an array of references or of
    // pointers to references, and a bare nullptr would fit both.
    _Nembro_IDL_StructType none("IDL:E:1.0", "E", 0, nullptr, static_cast<const _Nembro_TypeRef* const*>(nullptr), 0,
                                0);
    EXPECT_EQ(none.paramCount(), 3);
    EXPECT_TRUE(none.memberName(0).is_null());
}

TEST(IdlTypes, ClassCastsAnswerOnlyTheirOwnClass)
{
    _Nembro_IDL_SequenceType q(_tc_octet, 0, 0);
    _Nembro_IDL_ArrayType a(_tc_octet, 4, 0);
    EXPECT_EQ(_Nembro_IDL_SequenceType::cast(&q), &q);
    // A sequence and an array both have an element type and a number, so the cast has to go by
    // class and not by shape.
    EXPECT_EQ(_Nembro_IDL_ArrayType::cast(&q), nullptr);
    EXPECT_EQ(_Nembro_IDL_ArrayType::cast(&a), &a);
    EXPECT_EQ(_Nembro_IDL_StructType::cast(nullptr), nullptr);
    EXPECT_EQ(a.bound(), 4u);
}

TEST(IdlTypes, BaseWriteParamsWritesEachParameterByKind)
{
    _Nembro_IDL_SequenceType q(_tc_octet, 9, 0);
    _Nembro_IDL_StringType s(5, 0);
    ByteOutStream out;
    ASSERT_EQ(s.writeParams(out), 1);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{5, 0, 0, 0}));
    // Nested type codes have no wire form in this build yet.
    EXPECT_EQ(q.writeParams(out), 0);
}

TEST(BoundType, EqualityNeedsTheSameMappingObjectAndFlag)
{
    _Nembro_Mapping twin("Nembro Core", 1.0);
    _Nembro_CoreMapping& core = _Nembro_CoreMapping::instance();
    // The mappings are equal by name and version, yet the bound types made from them below differ,
    // because those compare the mapping's address.
    EXPECT_EQ(twin.equals(core), 1);
    const _Nembro_BoundType b0 = core.bindType(_tc_long, 0, nullptr);
    const _Nembro_BoundType b1 = core.bindType(_tc_long, 1, nullptr);
    const _Nembro_BoundType other = twin.bindType(_tc_long, 0, nullptr);
    EXPECT_TRUE(b0 != b1);
    EXPECT_TRUE(b0 != other);
    EXPECT_TRUE(b0 == _Nembro_BoundType(_tc_long, &core, 0, nullptr)); // the factory takes no part

    // Both calls are for kind 8, but the results are not interchangeable; code that compares bound
    // types must use the same one of the two on both sides.
    EXPECT_TRUE(_Nembro_BoundType::basicForValue(8) != _Nembro_BoundType::basic(8));
    EXPECT_EQ(&_Nembro_BoundType::basic(8), &_Nembro_BoundType::basic(8));
    EXPECT_TRUE(_Nembro_BoundType::basicForValue(8) == _Nembro_BoundType::basicForValue(8));
}

TEST(BoundType, NewValueUsesTheFactoryOrGivesEmpty)
{
    _Nembro_Value v;
    _Nembro_BoundType::basic(qv::tk_double).newValue(v);
    ASSERT_NE(v.getBasic(qv::tk_double), nullptr);
    EXPECT_EQ(*static_cast<double*>(v.getBasic(qv::tk_double)), 0.0);
    v.release();
    // Without a factory nothing is made and the value ends up empty, so callers must check for
    // that. The earlier double was released first, as v is reused.
    _Nembro_BoundType(_tc_long, &_QVL_Mapping::instance(), 0, nullptr).newValue(v);
    EXPECT_TRUE(v.isEmpty());
}

TEST(TypeRef, IsAValueOfKindTypeCode)
{
    _Nembro_TypeRef t = _tc_ulong;
    EXPECT_EQ(_Nembro_TypeRef::_typeCode().kind(), qv::tk_TypeCode);
    EXPECT_EQ(t._narrow(_Nembro_TypeRef::_staticBoundType()), &t);
    EXPECT_EQ(t._narrow(_Nembro_String::_staticBoundType()), nullptr);
    _Nembro_Value copy = t._clone();
    const _Nembro_TypeRef* c = _Nembro_TypeRef::_fromValueConst(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(*c == t);
    copy.release();

    _Nembro_Value made;
    _Nembro_TypeRef::_staticBoundType().newValue(made);
    ASSERT_NE(_Nembro_TypeRef::_fromValue(made), nullptr);
    EXPECT_TRUE(_Nembro_TypeRef::_fromValue(made)->is_nil());
    made.release();

    ByteOutStream out;
    // This stream refuses a type code with 0; in the wire tests the CDR sequence stream writes
    // them.
    EXPECT_EQ(out.write(t), 0);
}

} // namespace
