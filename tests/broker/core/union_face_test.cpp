/*
 * Checks how a union is written, read and stored into through the shared union interface.
 * UnionType builds a run-time type with a chosen discriminator kind and default member, and
 * TestUnion supplies the storage, while the inherited code looks up labels and streams the value.
 * Writing puts out the discriminator and then the active member; reading takes the discriminator
 * first, because it decides which member follows, if one does. The tests compare the octets and
 * the read position with literal values in little-endian order.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "broker/core/completion_status.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/union_face.h"
#include "tests/broker/core/byte_streams.h"

namespace {

// A union type over a chosen discriminator kind: member 0 a long with label 1,
// member 1 an octet with label -2, member 2 an unsigned long with label 5.
struct UnionType {
    // Members are initialised in declaration order, so the three arrays must stay declared above
    // description, and description above typeCode and bound, which are built from it. label0 lets
    // a test give member 0 the same label as another member.
    UnionType(int32_t discriminatorKind, int32_t defaultIndex, int32_t label0 = 1)
        : labels{label0, -2, 5},
          description("IDL:TestUnion:1.0", "TestUnion", discriminatorOfKind(discriminatorKind), defaultIndex, 3,
                      labels, names, types, 0, 0),
          typeCode(&description), bound(_Nembro_CoreMapping::instance().bindType(typeCode, 1, nullptr))
    {
    }

    static _Nembro_TypeRef discriminatorOfKind(int32_t kind)
    {
        return kind == qv::tk_enum ? _Nembro_CompletionStatus::_typeCode() : _Nembro_TypeRef::forKind(kind);
    }

    int32_t labels[3];
    _Nembro_String names[3] = {"a", "b", "c"};
    _Nembro_TypeRef types[3] = {_Nembro_TypeRef::forKind(qv::tk_long), _Nembro_TypeRef::forKind(qv::tk_octet),
                                _Nembro_TypeRef::forKind(qv::tk_ulong)};
    _Nembro_IDL_UnionType description;
    _Nembro_TypeRef typeCode;
    _Nembro_BoundType bound;
};

class TestUnion : public _Nembro_AddressableUnion {
public:
    explicit TestUnion(const UnionType& type) : type_(type) {}

    int32_t a = 0;
    uint8_t b = 0;
    uint32_t c = 0;
    int32_t d = 0;
    // Index of the selected member, or -1 when none is selected; memberRef then yields an empty
    // value.
    int32_t active = -1;

    int32_t memberIndex() const override { return active; }
    int setDiscriminator(int32_t value) override
    {
        // The value is kept even when no label matches and there is no default: 7 then leaves
        // active at -1, and the call still returns 1. With default index 2, the same 7 makes
        // active 2.
        d = value;
        active = memberForDiscriminator(value);
        return 1;
    }
    int32_t discriminator() const override { return d; }
    int setMember(int32_t index, const _Nembro_Value& value, int32_t) override
    {
        // The view points at the union's own field, so assign writes straight into it. active and
        // d change after the store has succeeded, so a refused call leaves the selection alone.
        // Storing into member 2 also sets d to its label, 5.
        const _Nembro_Value view = memberRef(index);
        if (view.isEmpty() || !view.assign(value)) return 0;
        active = index;
        d = memberLabel(index);
        return 1;
    }
    _Nembro_Value value() const override { return const_cast<TestUnion*>(this)->memberRef(active); }
    _Nembro_Value memberRef(int32_t index) override
    {
        switch (index) {
        case 0: return _Nembro_Value::fromLong(&a);
        case 1: return _Nembro_Value::fromOctet(&b);
        case 2: return _Nembro_Value::fromULong(&c);
        default: return {};
        }
    }
    const _Nembro_BoundType& _boundType() const override { return type_.bound; }
    void* _narrow(const _Nembro_BoundType& t) override
    {
        return t == type_.bound ? this : _Nembro_AddressableUnion::_narrow(t);
    }
    _Nembro_Value _clone() const override { return {}; }

private:
    // Held by reference, so the UnionType must outlive the union.
    const UnionType& type_;
};

TEST(UnionFace, TravelsAsDiscriminatorThenActiveMemberAndReadsBackWidened)
{
    struct Case {
        const char* name;
        int32_t kind;
        int32_t defaultIndex;
        int32_t d;
        std::vector<uint8_t> wire;
        int32_t readD;      // the discriminator as it reads back
        int32_t readActive; // the member it then selects
        size_t octetsRead;  // nothing past the discriminator when none is active
    };
    // The value -2 shows the widening: as a short, FE FF reads back as -2 and selects member 1, so
    // one more octet is read, 3 in total. As an unsigned short the same octets give 65534, which
    // has no label, and reading stops after 2. The long after a one-octet boolean starts at offset
    // 4, behind three octets of padding.
    const Case cases[] = {
        {"long selects member 0", qv::tk_long, -1, 1, {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 1, 0, 8},
        {"short, negative, sign-extended", qv::tk_short, -1, -2, {0xFE, 0xFF, 0x7B}, -2, 1, 3},
        {"char, negative, sign-extended", qv::tk_char, -1, -2, {0xFE, 0x7B}, -2, 1, 2},
        {"unsigned short zero-extended", qv::tk_ushort, -1, -2, {0xFE, 0xFF, 0x7B}, 65534, -1, 2},
        {"octet zero-extended", qv::tk_octet, -1, -2, {0xFE, 0x7B}, 254, -1, 1},
        {"enum as unsigned long", qv::tk_enum, -1, 5, {5, 0, 0, 0, 9, 0, 0, 0}, 5, 2, 8},
        {"no label, no default: discriminator alone", qv::tk_long, -1, 7, {7, 0, 0, 0}, 7, -1, 4},
        {"no label selects the default", qv::tk_long, 2, 7, {7, 0, 0, 0, 9, 0, 0, 0}, 7, 2, 8},
        {"boolean", qv::tk_boolean, -1, 1, {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 1, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnionType type(c.kind, c.defaultIndex);
        TestUnion u(type);
        u.a = 0x11223344;
        u.b = 0x7B;
        u.c = 9;
        ASSERT_EQ(u.setDiscriminator(c.d), 1);
        ByteOutStream out;
        ASSERT_EQ(out.write(u), 1);
        EXPECT_EQ(out.bytes, c.wire);

        ByteInStream in(out.bytes);
        TestUnion back(type);
        ASSERT_EQ(in.read(back), 1);
        EXPECT_EQ(back.d, c.readD);
        EXPECT_EQ(back.active, c.readActive);
        EXPECT_EQ(in.at, c.octetsRead);
    }
}

TEST(UnionFace, LabelsSkipTheDefaultMemberAndTheFirstMatchWins)
{
    // Member 0 is the default and shares label 5 with member 2.
    UnionType type(qv::tk_long, 0, 5);
    TestUnion u(type);
    // Member 0 comes first but is skipped as the default, so 5 finds member 2; 99 matches no label
    // and falls back to member 0.
    EXPECT_EQ(u.memberForDiscriminator(5), 2);
    EXPECT_EQ(u.memberForDiscriminator(-2), 1);
    EXPECT_EQ(u.memberForDiscriminator(99), 0);
}

TEST(UnionFace, DiscriminatorOfAnotherKindNeitherWritesNorReads)
{
    // A float cannot act as discriminator: the write fails before the first octet and the read
    // before it consumes one.
    UnionType type(qv::tk_float, -1);
    TestUnion u(type);
    u.setDiscriminator(1);
    ByteOutStream out;
    EXPECT_EQ(out.write(u), 0);
    EXPECT_TRUE(out.bytes.empty());
    ByteInStream in({1, 0, 0, 0});
    EXPECT_EQ(in.read(u), 0);
    EXPECT_EQ(in.at, 0u);
}

TEST(UnionFace, SetValueStoresIntoTheSelectedMemberOrRefuses)
{
    UnionType type(qv::tk_long, -1);
    TestUnion u(type);
    uint32_t nine = 9;
    // nine is a local, so it is passed with Copy and stays the caller's. Value 5 is the label of
    // member 2.
    EXPECT_EQ(u.setValue(5, _Nembro_Value::fromULong(&nine), qv::storage::Copy), 1);
    EXPECT_EQ(u.active, 2);
    EXPECT_EQ(u.c, 9u);
    // No member for 7: with mode 1 the given value was handed over, so it is
    // released (the sanitizer build sees a leak otherwise).
    _Nembro_Value given;
    given.newBasic(qv::tk_ulong);
    EXPECT_EQ(u.setValue(7, given, qv::storage::Take), 0);
    EXPECT_EQ(u.active, 2);
}

TEST(UnionFace, QuestionsComeFromTheTypeCodeAndOutOfRangeIndexesAnswerNothing)
{
    UnionType type(qv::tk_short, 2);
    TestUnion u(type);
    EXPECT_EQ(u.repositoryId(), _Nembro_String("IDL:TestUnion:1.0"));
    EXPECT_EQ(u.typeName(), _Nembro_String("TestUnion"));
    EXPECT_EQ(u.memberCount(), 3u);
    EXPECT_EQ(u.discriminatorType().kind(), qv::tk_short);
    EXPECT_EQ(u.defaultIndex(), 2);
    EXPECT_EQ(u.memberLabel(1), -2);
    EXPECT_EQ(u.memberName(2), _Nembro_String("c"));
    for (int32_t bad : {-1, 3}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(u.memberLabel(bad), 0);
        EXPECT_TRUE(u.memberName(bad).is_null());
        EXPECT_TRUE(u.memberType(bad).is_nil());
    }
    EXPECT_EQ(u._castById(_Nembro_UnionBase::classId()), static_cast<_Nembro_UnionBase*>(&u));
    EXPECT_EQ(u._narrow(_Nembro_AddressableUnion::_addressableBoundType()),
              static_cast<_Nembro_AddressableUnion*>(&u));
}

} // namespace
