/*
 * Checks the lower bound on the octets a value of a given type code takes in CDR, and the guard
 * that holds a claimed element count against the octets a stream has left. FewestOctets runs over
 * a table of type codes, mostly built in Shapes. ElementsFit is then asked about a stream that
 * knows its remaining length and one that does not. The last test reads an any from hand-built
 * octets, where such a count must be refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "broker/core/any.h"
#include "broker/core/idl_types.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/wire_size.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "tests/broker/core/byte_streams.h"

namespace {

// Static descriptions of the shapes whose least size matters.
struct Shapes {
    _Nembro_String names[3] = {"a", "b", "c"};
    const _Nembro_TypeRef* mixed[3] = {&_tc_long, &_tc_short, &_tc_octet};
    _Nembro_IDL_StructType record{"IDL:R:1.0", "R", 3, names, mixed, 0, 0};
    _Nembro_IDL_StructType empty{"IDL:E:1.0", "E", 0, nullptr, static_cast<const _Nembro_TypeRef* const*>(nullptr),
                                 0, 0};
    _Nembro_IDL_ArrayType threeShorts{_tc_short, 3, 0};
    _Nembro_IDL_ArrayType noLongs{_tc_long, 0, 0};
    _Nembro_TypeRef nullType{new _Nembro_IDL_SimpleType(qv::tk_null, 1)};
    _Nembro_IDL_ArrayType fiveNulls{nullType, 5, 0};
    // 0x80000000 elements of 8 octets come to 2^34, which wraps to 0 in 32 bits. A wrapped result
    // would make the largest array look free, hence the expected UINT32_MAX.
    _Nembro_IDL_ArrayType hugeDoubles{_tc_double, 0x80000000u, 0};
    _Nembro_IDL_SequenceType longs{_tc_long, 0, 0};
    _Nembro_IDL_StringType text{0};
    _Nembro_IDL_ObjrefType object{"IDL:O:1.0", "O", 0};
    _Nembro_TypeRef noDiscriminator;
    _Nembro_IDL_UnionType choice{"IDL:U:1.0", "U", _tc_short, -1, 0, nullptr, nullptr, nullptr, 0, 0};
};

TEST(WireSize, FewestOctetsOfEachShape)
{
    Shapes s;
    // struct S { S inner; } as a hostile peer could describe it.
    auto* selfNames = new _Nembro_String[1];
    auto* selfTypes = new _Nembro_TypeRef[1];
    auto* self = new _Nembro_IDL_StructType("IDL:S:1.0", "S", 1, selfNames, selfTypes, 1, 1);
    _Nembro_TypeRef selfRef(self);
    // The reference can only be made once the struct exists, so the member slot is filled
    // afterwards and closes the loop.
    selfTypes[0] = selfRef;
    struct Case {
        const char* name;
        _Nembro_TypeRef type;
        uint32_t octets;
    } cases[] = {
        {"octet", _tc_octet, 1},
        {"short", _tc_short, 2},
        {"long", _tc_long, 4},
        {"double", _tc_double, 8},
        {"the null kind", s.nullType, 0},
        {"a struct: its members added up, padding left out", _Nembro_TypeRef(&s.record), 7},
        {"a struct without members", _Nembro_TypeRef(&s.empty), 0},
        {"short[3]", _Nembro_TypeRef(&s.threeShorts), 6},
        {"an array of length 0", _Nembro_TypeRef(&s.noLongs), 0},
        {"an array of the null kind", _Nembro_TypeRef(&s.fiveNulls), 0},
        {"an array past 4 GiB saturates", _Nembro_TypeRef(&s.hugeDoubles), UINT32_MAX},
        {"a sequence: its count", _Nembro_TypeRef(&s.longs), 4},
        {"a string: its length", _Nembro_TypeRef(&s.text), 4},
        {"an object reference: type id length and profile count", _Nembro_TypeRef(&s.object), 8},
        {"a union: its discriminator", _Nembro_TypeRef(&s.choice), 2},
        {"a struct that holds itself cannot be read", selfRef, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::FewestOctets(c.type), c.octets);
    }
    // Comes after the loop because the last case still walks the member types of this struct.
    self->forgetTypes();
}

TEST(WireSize, ElementsFitWhatTheOctetsLeftCanCarry)
{
    Shapes s;
    // Six octets left: 6 octets or 3 shorts fit exactly, while 2 longs need 8.
    ByteInStream known(std::vector<uint8_t>(6, 0));
    ByteInStream unknown({}, false);
    EXPECT_TRUE(qv::ElementsFit(known, 6, _tc_octet));
    EXPECT_FALSE(qv::ElementsFit(known, 7, _tc_octet));
    EXPECT_TRUE(qv::ElementsFit(known, 3, _tc_short));
    EXPECT_FALSE(qv::ElementsFit(known, 2, _tc_long));
    // 0x40000001 * 4 is 0x100000004, which is 4 in 32 bits and would seem to fit in six octets.
    EXPECT_FALSE(qv::ElementsFit(known, 0x40000001u, _tc_long));
    // With no known end even the largest count passes, since each long still has to arrive and the
    // read fails when the octets run out.
    EXPECT_TRUE(qv::ElementsFit(unknown, 0xFFFFFFFFu, _tc_long));
    // Values that carry no octets: none may be claimed, on any stream.
    for (const _Nembro_TypeRef& none : {s.nullType, _Nembro_TypeRef(&s.fiveNulls), _Nembro_TypeRef(&s.empty)}) {
        EXPECT_TRUE(qv::ElementsFit(known, 0, none));
        EXPECT_FALSE(qv::ElementsFit(known, 1, none));
        EXPECT_FALSE(qv::ElementsFit(unknown, 1, none));
    }
}

// An any whose type code nests arrays of 45 down to arrays of length 0, with
// more octets behind it than any one count: a hundred octets that would
// otherwise make four million values.
TEST(WireSize, AnAnyOfNestedArraysOfNothingIsRefusedAtOnce)
{
    std::vector<uint8_t> wire;
    auto ulong = [&wire](uint32_t v) {
        for (int i = 0; i < 4; ++i) wire.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Four levels of 45 multiply to 45^4 = 4,100,625 values, described by only 32 octets.
    for (int level = 0; level < 4; ++level) {
        ulong(qv::tk_array);
        ulong(45);
    }
    ulong(qv::tk_array);
    ulong(0);
    ulong(qv::tk_long);
    // The 64 extra octets exceed each count of 45, so comparing a single count with what is left
    // would accept every level. The refusal has to come from the innermost elements carrying no
    // octets.
    wire.resize(wire.size() + 64, 0);
    _IOP_SequenceInStream in(static_cast<int32_t>(wire.size()), wire.data());
    _QVL_Any any;
    EXPECT_EQ(in.read(any), 0);
}

} // namespace
