// Type codes on the wire, checked against octets laid out by hand: the Wire
// builder below knows only little-endian CDR (ulongs aligned to 4 from the
// first octet, strings as a length without the NUL and their characters, an
// indirection as 0xFFFFFFFF and an offset from the end of the offset field)
// and shares no code with the broker's streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each call returns the builder, so a type code is written as one chain in wire order. Padding is
// added before a number and not after a string: str("S") ends after 5 octets and the next ulong
// adds 3 zeros first.
struct Wire {
    Bytes b;

    // Alignment counts from the start of this buffer, so a finished wire can be appended to
    // another one unchanged just when the first one's length is a multiple of 4.
    Wire& pad(size_t n)
    {
        while (b.size() % n) b.push_back(0);
        return *this;
    }
    Wire& ulong(uint32_t v)
    {
        pad(4);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Wire& slong(int32_t v) { return ulong(static_cast<uint32_t>(v)); }
    Wire& sshort(int16_t v)
    {
        pad(2);
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        return *this;
    }
    Wire& str(const std::string& s)
    {
        ulong(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A kind; *at receives the octet where it begins.
    Wire& kind(uint32_t k, size_t* at = nullptr)
    {
        // Padding comes before the position is noted; otherwise *at would name a padding octet and
        // indirections to it would miss the kind.
        pad(4);
        if (at) *at = b.size();
        return ulong(k);
    }
    Wire& indirection(size_t target)
    {
        ulong(0xFFFFFFFF);
        // When this is computed the marker is already in the buffer, so size() + 4 is where the
        // offset field will end. For a target at 0 with the marker at octet 4, that end is 12 and
        // the offset is -12.
        return slong(static_cast<int32_t>(target) - static_cast<int32_t>(b.size() + 4));
    }
};

// All references go into one stream, so a test can see whether one type code affects the next. The
// cast is needed because write takes a non-const reference, as reading does.
Bytes marshal(std::initializer_list<const _Nembro_TypeRef*> refs)
{
    _IOP_SequenceOutStream out(64);
    for (const _Nembro_TypeRef* r : refs) EXPECT_EQ(out.write(const_cast<_Nembro_TypeRef&>(*r)), 1);
    return Bytes(out.octets(), out.octets() + out.octet_count());
}

// A sequence input stream that cannot say how many octets are left, as a
// streamed message cannot.
class BlindInStream : public _IOP_SequenceInStream {
public:
    using _IOP_SequenceInStream::_IOP_SequenceInStream;
    // Without this answer a reader cannot reject an oversized count up front; it has to notice the
    // end when an octet is missing.
    bool octets_left(uint32_t*) const override { return false; }
};

// The stream is gone when this returns, so the type in out must stand on its own. On failure the
// result is 0 and the tests expect out to be unchanged.
int unmarshal(const Bytes& wire, _Nembro_TypeRef& out, bool knowsEnd = true)
{
    const auto n = static_cast<int32_t>(wire.size());
    if (!knowsEnd) {
        BlindInStream in(n, wire.data());
        return in.read(out);
    }
    _IOP_SequenceInStream in(n, wire.data());
    return in.read(out);
}

// The result refers to the description held by t, so t must outlive it.
const _Nembro_IDL_StructType& asStruct(const _Nembro_TypeRef& t)
{
    const _Nembro_IDL_StructType* s = _Nembro_IDL_StructType::cast(t.type());
    EXPECT_NE(s, nullptr);
    return *s;
}

// struct T { short x; }; struct S { long a; T b; T c; };
struct ExampleStruct {
    // Members are initialised in the order they are declared, so names and types must stand above
    // the description that points at them. The two zeros at the end of each description leave it
    // uncounted and its arrays unowned, since all of them are parts of this object.
    _Nembro_String tNames[1] = {"x"};
    const _Nembro_TypeRef* tTypes[1] = {&_tc_short};
    _Nembro_IDL_StructType t{"IDL:T:1.0", "T", 1, tNames, tTypes, 0, 0};
    _Nembro_TypeRef tRef{&t};
    _Nembro_String sNames[3] = {"a", "b", "c"};
    const _Nembro_TypeRef* sTypes[3] = {&_tc_long, &tRef, &tRef};
    _Nembro_IDL_StructType s{"IDL:S:1.0", "S", 3, sNames, sTypes, 0, 0};
    _Nembro_TypeRef ref{&s};

    static Bytes wire()
    {
        Wire w;
        size_t t = 0;
        w.kind(15).str("IDL:S:1.0").str("S").ulong(3);
        w.str("a").kind(3);
        // The inner struct begins at octet 52 and the offset field after "c" ends at 112, so the
        // indirection below holds -60.
        w.str("b").kind(15, &t).str("IDL:T:1.0").str("T").ulong(1).str("x").kind(2);
        // Back past short and T: the newest-first scope is short, T, long, S.
        w.str("c").indirection(t);
        return w.b;
    }
};

// struct R { sequence<R> next; } as a peer sends it.
Bytes recursiveWire()
{
    Wire w;
    size_t r = 0;
    // The indirection goes back to a struct that is not finished yet: r is 0 and the offset field
    // ends at 56, so the offset is -56. A reader must therefore register a type before it reads
    // its members.
    w.kind(15, &r).str("IDL:R:1.0").str("R").ulong(1).str("next").kind(19).ulong(0).indirection(r);
    return w.b;
}

// Descriptions that count how many of them are alive, made by a mapping of
// their own, so that a test sees when a received type is freed.
int liveDescriptions = 0;

// The count drops in an overriding destructor, so deleting a description through its base class is
// seen as well.
template <class Description>
struct Tracked : Description {
    template <class... Args>
    explicit Tracked(Args... args) : Description(args...)
    {
        ++liveDescriptions;
    }
    ~Tracked() override { --liveDescriptions; }
};

class TrackingMapping : public _Nembro_Mapping {
public:
    TrackingMapping() : _Nembro_Mapping("Tracking", 1.0) {}
    _Nembro_IDL_BaseType* newTypeForKind(int32_t kind) override
    {
        switch (kind) {
        // The argument 1 makes the description counted, so that references can free it; an
        // uncounted one would stay alive and spoil the count.
        case qv::tk_struct: return new Tracked<_Nembro_IDL_StructType>(1);
        case qv::tk_union: return new Tracked<_Nembro_IDL_UnionType>(1);
        case qv::tk_sequence: return new Tracked<_Nembro_IDL_SequenceType>(1);
        case qv::tk_alias: return new Tracked<_Nembro_IDL_AliasType>(1);
        default: break;
        }
        if (qv::IsBasicKind(kind)) return new Tracked<_Nembro_IDL_SimpleType>(kind, 1);
        // Strings, enums and arrays are not tracked, so a wire passed to unmarshalTracked may use
        // just the kinds handled above, or the test fails here.
        ADD_FAILURE() << "no tracked description of kind " << kind;
        return nullptr;
    }
};

int unmarshalTracked(const Bytes& wire, _Nembro_TypeRef& out)
{
    // The mapping is static so that it outlives the descriptions it makes, which live on after
    // this function returns. It is set on the stream before the read, as descriptions are made
    // while reading.
    static TrackingMapping mapping;
    _IOP_SequenceInStream in(static_cast<int32_t>(wire.size()), wire.data());
    in.set_mapping(&mapping);
    return in.read(out);
}

// The type of a description's last type-reference parameter.
_Nembro_TypeRef lastTypeParameter(const _Nembro_TypeRef& t)
{
    _Nembro_TypeRef last;
    for (int32_t i = 0; i < t.type()->paramCount(); ++i) {
        // Ids, names and counts are parameters too; they give null here and are skipped. For a
        // struct the last hit is the type of its last member.
        const _Nembro_TypeRef* p = _Nembro_TypeRef::_fromValueConst(t.type()->parameter(i).asValue());
        if (p) last = *p;
    }
    return last;
}

TEST(TypeCodeWire, StructWithRepeatedMemberTypeWritesAnIndirection)
{
    ExampleStruct example;
    const Bytes expected = ExampleStruct::wire();
    // Checks the hand-made layout itself first, so that a slip in the builder is not mistaken for
    // a fault in the writer.
    ASSERT_EQ(expected.size(), 112u);
    EXPECT_EQ(marshal({&example.ref}), expected);

    _Nembro_TypeRef back;
    ASSERT_EQ(unmarshal(expected, back), 1);
    EXPECT_TRUE(back == example.ref);
    const _Nembro_IDL_StructType& s = asStruct(back);
    // The comparison is of pointers: an indirection must lead to the description already read and
    // not to an equal copy.
    EXPECT_EQ(s.memberType(1).type(), s.memberType(2).type());
    EXPECT_TRUE(s.memberType(2) == example.tRef);
    EXPECT_EQ(s.memberName(2), _Nembro_String("c"));
}

TEST(TypeCodeWire, ParameterlessAndElementKinds)
{
    _Nembro_IDL_SequenceType octets(_tc_octet, 0, 0);
    _Nembro_IDL_ArrayType shorts(_tc_short, 4, 0);
    _Nembro_IDL_StringType bounded(12, 0);
    const _Nembro_TypeRef octetSeq(&octets), shortArray(&shorts), boundedString(&bounded), nil;
    struct Case {
        const char* name;
        const _Nembro_TypeRef* type;
        Bytes wire;
    } cases[] = {
        {"sequence<octet>: bound, then element", &octetSeq, Wire().ulong(19).ulong(0).ulong(10).b},
        {"short[4]: length, then element", &shortArray, Wire().ulong(20).ulong(4).ulong(2).b},
        {"string<12>", &boundedString, Wire().ulong(18).ulong(12).b},
        {"nil reference: the null kind", &nil, Wire().ulong(0).b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marshal({c.type}), c.wire);
        _Nembro_TypeRef back;
        ASSERT_EQ(unmarshal(c.wire, back), 1);
        EXPECT_FALSE(back.is_nil());
        // A nil reference is written as kind 0 and comes back as a reference to a description of
        // kind 0, which is not equal to nil. That case is therefore checked by the kind alone.
        EXPECT_TRUE(back == *c.type || c.type->is_nil());
        EXPECT_EQ(back.kind(), c.type->kind());
    }
}

TEST(TypeCodeWire, SimpleMembersAreNeverIndirectButCountInTheScope)
{
    // struct P { long a; long b; sequence<long> c; sequence<long> d; }
    _Nembro_IDL_SequenceType longs(_tc_long, 0, 0);
    const _Nembro_TypeRef seq(&longs);
    _Nembro_String names[4] = {"a", "b", "c", "d"};
    const _Nembro_TypeRef* types[4] = {&_tc_long, &_tc_long, &seq, &seq};
    _Nembro_IDL_StructType p("IDL:P:1.0", "P", 4, names, types, 0, 0);
    const _Nembro_TypeRef ref(&p);

    Wire w;
    size_t s = 0;
    // The second long is written again as its 4-octet kind; an indirection would take 8. Just the
    // repeated sequence below becomes an indirection.
    w.kind(15).str("IDL:P:1.0").str("P").ulong(4).str("a").kind(3).str("b").kind(3);
    w.str("c").kind(19, &s).ulong(0).kind(3).str("d").indirection(s);
    EXPECT_EQ(marshal({&ref}), w.b);
    _Nembro_TypeRef back;
    ASSERT_EQ(unmarshal(w.b, back), 1);
    EXPECT_TRUE(back == ref);
}

TEST(TypeCodeWire, RecursiveStructReadsBackOntoItself)
{
    const Bytes wire = recursiveWire();
    _Nembro_TypeRef r;
    ASSERT_EQ(unmarshal(wire, r), 1);
    const _Nembro_IDL_StructType& s = asStruct(r);
    const auto* seq = _Nembro_IDL_SequenceType::cast(s.memberType(0).type());
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->elementType().type(), r.type());
    // Writing the cycle again must end and give the same octets, so the writer has to recognise
    // the struct it is still in the middle of.
    EXPECT_EQ(marshal({&r}), wire);

    _Nembro_TypeRef second;
    ASSERT_EQ(unmarshal(wire, second), 1);
    // The two cycles share no descriptions, so equality cannot be settled by comparing pointers
    // and must still come to an end.
    EXPECT_TRUE(r == second);
}

TEST(TypeCodeWire, AReceivedTypeIsFreedWithItsLastReferenceRecursiveOrNot)
{
    // Each wire closes its cycle by a different route. With plain counting, the types in a cycle
    // would keep each other alive after the last outside reference has gone.
    Wire throughItself;
    size_t s = 0;
    throughItself.kind(15, &s).str("IDL:S:1.0").str("S").ulong(1).str("self").indirection(s);
    // struct A { sequence<B> b; }; struct B { sequence<A> a; };
    Wire throughEachOther;
    size_t a = 0;
    throughEachOther.kind(15, &a).str("IDL:A:1.0").str("A").ulong(1).str("b").kind(19).ulong(0);
    throughEachOther.kind(15).str("IDL:B:1.0").str("B").ulong(1).str("a").kind(19).ulong(0).indirection(a);
    // struct A { B b; C c; }; struct B { sequence<A> back; }; struct C { B viaB; };
    // C reaches the cycle only through B, which is read before C begins.
    Wire throughAnEarlierMember;
    size_t b = 0;
    throughAnEarlierMember.kind(15, &a).str("IDL:A:1.0").str("A").ulong(2);
    throughAnEarlierMember.str("b").kind(15, &b).str("IDL:B:1.0").str("B").ulong(1);
    throughAnEarlierMember.str("back").kind(19).ulong(0).indirection(a);
    throughAnEarlierMember.str("c").kind(15).str("IDL:C:1.0").str("C").ulong(1).str("viaB").indirection(b);
    // union U switch (long) { case 1: L next; }; typedef U L;
    Wire throughAnAlias;
    size_t u = 0;
    // After the discriminator's kind come the default index, where -1 means none, and the member
    // count. The label that follows is a long, as the discriminator is.
    throughAnAlias.kind(16, &u).str("IDL:U:1.0").str("U").kind(3).slong(-1).ulong(1);
    throughAnAlias.slong(1).str("next").kind(21).str("IDL:L:1.0").str("L").indirection(u);
    struct Case {
        const char* name;
        Bytes wire;
    } cases[] = {
        {"a struct through a sequence of itself", recursiveWire()},
        {"a struct that holds itself", throughItself.b},
        {"two structs through each other's sequences", throughEachOther.b},
        {"a member that reaches the cycle through an earlier one", throughAnEarlierMember.b},
        {"a union through an alias of itself", throughAnAlias.b},
        {"a repeated type without a cycle", ExampleStruct::wire()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // This block ends before the final count, so that both references are gone by then.
            _Nembro_TypeRef outer;
            ASSERT_EQ(unmarshalTracked(c.wire, outer), 1);
            EXPECT_GT(liveDescriptions, 0);
            // References among the descriptions count nothing.
            EXPECT_EQ(outer.type()->references(), 1);
            // The inner reference alone must now keep alive everything it can reach, including the
            // way back to the outer type where there is a cycle.
            _Nembro_TypeRef inner = lastTypeParameter(outer);
            outer = _Nembro_TypeRef();
            // What the inner type reaches is still whole.
            EXPECT_EQ(marshal({&inner}).empty(), false);
            EXPECT_GT(liveDescriptions, 0);
        }
        EXPECT_EQ(liveDescriptions, 0);
    }
}

TEST(TypeCodeWire, ARecursiveMemberIsFreedWhenItsEnclosingTypeFailsLater)
{
    // struct X { R r; ... cut short }, with R the struct through a sequence of itself.
    Wire w;
    size_t r = 0;
    w.kind(15).str("IDL:X:1.0").str("X").ulong(2).str("r");
    w.kind(15, &r).str("IDL:R:1.0").str("R").ulong(1).str("next").kind(19).ulong(0).indirection(r);
    // The second member has a name but no type. By then R is complete and closed on itself, so
    // dropping the half-read X has to free that cycle too.
    w.str("cut");
    _Nembro_TypeRef target;
    EXPECT_EQ(unmarshalTracked(w.b, target), 0);
    EXPECT_TRUE(target.is_nil());
    EXPECT_EQ(liveDescriptions, 0);
}

TEST(TypeCodeWire, UnionLabelsTravelInTheDiscriminatorsKind)
{
    _Nembro_String names[2] = {"neg", "two"};
    int32_t labels[2] = {-1, 2};
    _Nembro_TypeRef types[2] = {_tc_long, _tc_octet};
    _Nembro_IDL_UnionType u("IDL:U:1.0", "U", _tc_short, -1, 2, labels, names, types, 0, 0);
    const _Nembro_TypeRef ref(&u);

    Wire w;
    w.kind(16).str("IDL:U:1.0").str("U").kind(2).slong(-1).ulong(2);
    // Labels take the two octets of a short: -1 is FF FF, then two octets of padding before the
    // length of "neg".
    w.sshort(-1).str("neg").kind(3).sshort(2).str("two").kind(10);
    EXPECT_EQ(marshal({&ref}), w.b);

    _Nembro_TypeRef back;
    ASSERT_EQ(unmarshal(w.b, back), 1);
    const auto* read = _Nembro_IDL_UnionType::cast(back.type());
    ASSERT_NE(read, nullptr);
    // The label must be sign-extended when read: FF FF is -1 and not 65535.
    EXPECT_EQ(read->label(0), -1);
    EXPECT_EQ(read->label(1), 2);
    EXPECT_EQ(read->defaultIndex(), -1);
    EXPECT_TRUE(back == ref);

    // Apart from its id and name this union differs just in its discriminator, so the refusal
    // comes from the float kind, for which labels cannot be written.
    _Nembro_IDL_UnionType floating("IDL:F:1.0", "F", _tc_float, -1, 2, labels, names, types, 0, 0);
    _Nembro_TypeRef floatRef(&floating);
    _IOP_SequenceOutStream out(64);
    EXPECT_EQ(out.write(floatRef), 0);
}

TEST(TypeCodeWire, TwoTypeCodesInOneMessageAreEachWrittenInFull)
{
    ExampleStruct example;
    Bytes twice = ExampleStruct::wire();
    const Bytes once = twice;
    // Plain joining works because 112 is a multiple of 4, which keeps the alignment, and because
    // offsets are relative, which keeps the -60 valid in the second half.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(marshal({&example.ref, &example.ref}), twice);

    _IOP_SequenceInStream in(static_cast<int32_t>(twice.size()), twice.data());
    _Nembro_TypeRef first, second;
    ASSERT_EQ(in.read(first), 1);
    ASSERT_EQ(in.read(second), 1);
    EXPECT_TRUE(first == example.ref);
    EXPECT_TRUE(second == example.ref);
    // The scope for indirections ends with each type code, so the second read makes descriptions
    // of its own.
    EXPECT_NE(first.type(), second.type());
}

TEST(TypeCodeWire, AnIndirectionCannotReachIntoAnEarlierTypeCode)
{
    Wire w;
    size_t first = 0;
    // The offset is well formed and points at a real kind at octet 0, but that kind belongs to the
    // type code that the first read has finished.
    w.kind(3, &first).indirection(first);
    _IOP_SequenceInStream in(static_cast<int32_t>(w.b.size()), w.b.data());
    _Nembro_TypeRef a, b;
    ASSERT_EQ(in.read(a), 1);
    EXPECT_EQ(in.read(b), 0);
    EXPECT_TRUE(b.is_nil());
}

Bytes nested(int depth)
{
    Wire w;
    // Each level is a sequence kind and its bound, 8 octets in all, with the element next; the
    // final octet kind closes the innermost one.
    for (int i = 0; i < depth; ++i) w.ulong(19).ulong(0);
    return w.ulong(10).b;
}

TEST(TypeCodeWire, DamagedAndHostileTypeCodesAreRefused)
{
    // The cycle through "next" is complete when the second member runs out.
    Wire truncated;
    size_t r = 0;
    truncated.kind(15, &r).str("IDL:R:1.0").str("R").ulong(2).str("next").kind(19).ulong(0).indirection(r);
    truncated.str("cut");
    Wire huge;
    huge.kind(15).str("IDL:X:1.0").str("X").ulong(0x7FFFFFFF);
    // The header takes 32 octets, so 8 zeros are left. They can be read as one member with an
    // empty name and the null kind; then the data runs out.
    huge.b.resize(40, 0);
    Wire floatLabels;
    // This type code is complete in every other respect, so just the labels of the float
    // discriminator can cause the refusal.
    floatLabels.kind(16).str("").str("").kind(6).slong(-1).ulong(1).ulong(0).str("m").kind(3);
    struct Case {
        const char* name;
        Bytes wire;
    } cases[] = {
        {"kind 13 has no description", Wire().ulong(13).b},
        {"kind 23 is past the kinds", Wire().ulong(23).b},
        {"a recursive type cut short", truncated.b},
        {"a member count of 0x7FFFFFFF in 40 octets", huge.b},
        {"nesting past the depth limit", nested(100)},
        {"labels of a float discriminator", floatLabels.b},
        {"a string length past the end", Wire().ulong(14).ulong(1000).b},
    };
    for (const Case& c : cases) {
        for (bool knowsEnd : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (knowsEnd ? "" : ", stream that cannot say what is left"));
            // The target starts with a real type, so the pointer check after the read shows that a
            // failure leaves it alone.
            _Nembro_TypeRef target = _tc_long;
            EXPECT_EQ(unmarshal(c.wire, target, knowsEnd), 0);
            EXPECT_EQ(target.type(), _tc_long.type());
        }
    }
    _Nembro_TypeRef deep;
    // The counterpart to the 100 levels above: a limit must still let 30 through.
    EXPECT_EQ(unmarshal(nested(30), deep), 1);
}

TEST(TypeCodeWire, MembersArriveIntoGrowingRoomWhenTheStreamCannotSay)
{
    Wire w;
    w.kind(17).str("IDL:E:1.0").str("E").ulong(40);
    for (int i = 0; i < 40; ++i) w.str("e" + std::to_string(i));
    _Nembro_TypeRef back;
    // The stream cannot confirm that 40 members will follow, so the names have to be stored as
    // they arrive. Checking the first and last name and the octets shows that none was lost while
    // the room grew.
    ASSERT_EQ(unmarshal(w.b, back, false), 1);
    const auto* e = _Nembro_IDL_EnumType::cast(back.type());
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->memberCount(), 40u);
    EXPECT_EQ(e->memberName(0), _Nembro_String("e0"));
    EXPECT_EQ(e->memberName(39), _Nembro_String("e39"));
    EXPECT_EQ(marshal({&back}), w.b);
}

} // namespace
