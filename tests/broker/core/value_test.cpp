/*
 * Checks the value holder in the forms it can take here: empty, a number of a basic kind, or a
 * reference to an object. A table drives the basic kinds through write, read, clone and release,
 * and the later tests cover empty values, null storage, mismatched kinds and delegation to an
 * object. A value made by newBasic or clone, or one wrapping a heap object it is to delete, must
 * be released, while a view of a local must not.
 */
#include <gtest/gtest.h>

#include <vector>

#include "broker/core/bound_type.h"
#include "broker/core/nembro_string.h"
#include "broker/core/primitive.h"
#include "broker/core/type_kind.h"
#include "broker/core/value.h"
#include "tests/broker/core/byte_streams.h"

namespace {

// One storage word per basic kind and the wire form of writing it.
struct KindCase {
    int32_t kind;
    std::vector<uint8_t> wire; // of the value written at offset 0
};
const KindCase kKindCases[] = {
    {2, {0xFE, 0xFF}},                     // short -2
    {3, {0xFE, 0xFF, 0xFF, 0xFF}},         // long -2
    {4, {0x02, 0x01}},                     // ushort 0x0102
    {5, {0x04, 0x03, 0x02, 0x01}},         // ulong 0x01020304
    {6, {0x00, 0x00, 0xC0, 0x3F}},         // float 1.5
    {7, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},   // double 1.5
    {8, {0x01}},                           // boolean 2, written as true
    {9, {'z'}},                            // char
    {10, {0xAB}},                          // octet
};

// Fills a freshly made number of `kind` with the case's value.
void fill(const _Nembro_Value& v, int32_t kind)
{
    // The cast must match the storage type of the kind. A boolean is stored as an int32_t although
    // it travels as one octet; the 2 is there to show that writing turns it into 1.
    void* p = v.getBasic(kind);
    switch (kind) {
    case 2: *static_cast<int16_t*>(p) = -2; break;
    case 3: *static_cast<int32_t*>(p) = -2; break;
    case 4: *static_cast<uint16_t*>(p) = 0x0102; break;
    case 5: *static_cast<uint32_t*>(p) = 0x01020304; break;
    case 6: *static_cast<float*>(p) = 1.5f; break;
    case 7: *static_cast<double*>(p) = 1.5; break;
    case 8: *static_cast<int32_t*>(p) = 2; break;
    case 9: *static_cast<char*>(p) = 'z'; break;
    case 10: *static_cast<uint8_t*>(p) = 0xAB; break;
    }
}

TEST(NembroValue, EveryBasicKindWritesReadsClonesAndReleases)
{
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.kind);
        _Nembro_Value v;
        v.newBasic(c.kind);
        ASSERT_EQ(v.form(), _Nembro_Value::Basic);
        EXPECT_EQ(v.basicKind(), c.kind);
        EXPECT_EQ(&v.boundType(), &_Nembro_BoundType::basicForValue(c.kind));
        EXPECT_NE(v.getBasic(c.kind), nullptr);
        EXPECT_EQ(v.getBasic(c.kind == 3 ? 5 : 3), nullptr);
        fill(v, c.kind);

        ByteOutStream out;
        ASSERT_EQ(v.write(out), 1);
        EXPECT_EQ(out.bytes, c.wire);

        _Nembro_Value back;
        back.newBasic(c.kind);
        ByteInStream in(out.bytes);
        ASSERT_EQ(back.read(in), 1);
        // The boolean left as octet 1, so the stored number is now 1 and not the original 2.
        if (c.kind == 8) {
            EXPECT_EQ(*static_cast<int32_t*>(back.getBasic(8)), 1);
        } else {
            ByteOutStream again;
            back.write(again);
            EXPECT_EQ(again.bytes, c.wire);
        }

        _Nembro_Value copy;
        v.clone(copy);
        ASSERT_NE(copy.getBasic(c.kind), v.getBasic(c.kind));
        // Equality compares which storage is held, not the numbers in it, so a clone differs from
        // its source.
        EXPECT_FALSE(copy == v);
        ByteOutStream cloned;
        copy.write(cloned);
        EXPECT_EQ(cloned.bytes, c.wire);

        // The clone has storage of its own, so each of the three values is released separately.
        copy.release();
        back.release();
        v.release();
        EXPECT_TRUE(v.isEmpty());
    }
}

TEST(NembroValue, NewBasicIsZeroAndOtherKindsAreEmpty)
{
    _Nembro_Value b;
    b.newBasic(qv::tk_boolean);
    EXPECT_EQ(*static_cast<const int32_t*>(b.getBasicConst(qv::tk_boolean)), 0);
    b.release();
    // The table's kinds run from 2 to 10; for these others newBasic makes nothing, so there is
    // nothing to release.
    for (int32_t kind : {-1, 0, 1, 11, 18, 23}) {
        _Nembro_Value v;
        v.newBasic(kind);
        EXPECT_TRUE(v.isEmpty()) << kind;
    }
}

TEST(NembroValue, ViewsOfLocals)
{
    uint32_t a = 7;
    uint32_t b = 7;
    _Nembro_Value va = _Nembro_Value::fromULong(&a);
    EXPECT_EQ(va.getBasic(qv::tk_ulong), &a);
    EXPECT_EQ(va.getBasic(qv::tk_long), nullptr);
    EXPECT_FALSE(va == _Nembro_Value::fromULong(&b));
    _Nembro_Value copy;
    // copyInto shares the storage, unlike clone, so the two values compare equal.
    va.copyInto(copy);
    EXPECT_TRUE(copy == va);
    EXPECT_EQ(va.narrow(_Nembro_BoundType::basicForValue(qv::tk_ulong)), &a);
    // basic and basicForValue give different bound types for the same kind, and the value narrows
    // to the second alone.
    EXPECT_EQ(va.narrow(_Nembro_BoundType::basic(qv::tk_ulong)), nullptr);
}

TEST(NembroValue, EmptyValueMovesNothingAndSucceeds)
{
    _Nembro_Value e;
    ByteOutStream out;
    EXPECT_EQ(e.write(out), 1);
    EXPECT_TRUE(out.bytes.empty());
    ByteInStream in({1, 2});
    EXPECT_EQ(e.read(in), 1);
    EXPECT_EQ(in.at, 0u);
    EXPECT_EQ(&e.boundType(), &_Nembro_BoundType::nil());
    EXPECT_EQ(e.narrow(_Nembro_BoundType::nil()), nullptr);
    EXPECT_TRUE(e == _Nembro_Value());
    _Nembro_Value c;
    EXPECT_TRUE(e.clone(c).isEmpty());
    EXPECT_EQ(e.assign(_Nembro_Value()), 1);
    uint32_t n = 0;
    EXPECT_EQ(e.assign(_Nembro_Value::fromULong(&n)), 0);
}

TEST(NembroValue, NullStorageFailsEveryMove)
{
    // A value with null storage is not an empty one: it has a kind but nowhere to move data, so
    // the write and read that succeed on an empty value fail here.
    _Nembro_Value v = _Nembro_Value::fromULong(nullptr);
    ByteOutStream out;
    ByteInStream in({1, 0, 0, 0});
    _Nembro_Value c;
    EXPECT_EQ(v.write(out), 0);
    EXPECT_EQ(v.read(in), 0);
    EXPECT_TRUE(v.clone(c).isEmpty());
    uint32_t n = 1;
    EXPECT_EQ(v.assign(_Nembro_Value::fromULong(&n)), 0);

    _Nembro_Value o = _Nembro_Value::fromObject(nullptr);
    EXPECT_EQ(o.write(out), 0);
    EXPECT_EQ(o.read(in), 0);
    EXPECT_EQ(&o.boundType(), &_Nembro_BoundType::nil());
    o.release();
}

TEST(NembroValue, AssignGoesThroughTheConversionStreamByKind)
{
    int32_t target = 0;
    uint32_t ulong = 9;
    int32_t long_ = -9;
    _Nembro_Value t = _Nembro_Value::fromLong(&target);
    // 9 would fit in a long, but the kinds differ and no conversion is made, so target stays 0.
    EXPECT_EQ(t.assign(_Nembro_Value::fromULong(&ulong)), 0);
    EXPECT_EQ(target, 0);
    EXPECT_EQ(t.assign(_Nembro_Value::fromLong(&long_)), 1);
    EXPECT_EQ(target, -9);
}

TEST(NembroValue, ObjectFormDelegatesToTheObject)
{
    // Allocated on the heap because v.release() deletes it below; s must not be used after that.
    _Nembro_String* s = new _Nembro_String("obj");
    _Nembro_Value v = _Nembro_Value::fromObject(s);
    EXPECT_EQ(v.object(), s);
    EXPECT_EQ(&v.boundType(), &_Nembro_String::_staticBoundType());
    EXPECT_EQ(v.castById(_Nembro_StringBase::classId()), s);
    EXPECT_EQ(v.getBasic(qv::tk_octet), nullptr);
    ByteOutStream out;
    ASSERT_EQ(v.write(out), 1);
    // Four octets of length and the three letters, with no terminator.
    EXPECT_EQ(out.bytes.size(), 7u);

    _Nembro_String other("xyz");
    ASSERT_EQ(v.assign(_Nembro_Value::fromObject(&other)), 1);
    // The assignment changed the string in place, so s still points at the live object.
    EXPECT_STREQ(s->c_str(), "xyz");

    v.release(); // deletes the string through _release
    EXPECT_TRUE(v.isEmpty());
}

} // namespace
