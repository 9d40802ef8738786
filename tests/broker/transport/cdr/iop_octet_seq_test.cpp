/*
 * Checks a reference-counted octet sequence and the encapsulations built from it. The first tests
 * cover its text forms, comparison and sharing, the next its wire form of a length followed by the
 * octets, including lengths that the stream cannot honour. An encapsulation is such a sequence
 * whose first octet states the byte order of the rest: the output stream yields it through
 * to_octet_seq, and it is then read by its own input stream or marshaled into another one.
 */
#include "broker/transport/cdr/iop_octet_seq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "broker/transport/cdr/iop_encaps_in_stream.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "tests/broker/transport/giop/giop_fake_connection.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The vector ends with this call, so the sequence must hold octets of its own. An empty vector
// gives a body of length 0, which is not the same as a null handle.
_IOP_OctetSeq seqOf(Bytes octets) { return _IOP_OctetSeq(static_cast<uint32_t>(octets.size()), octets.data(), 1); }

// Does not touch data() when the length is 0, and so cannot tell a null handle from an empty body;
// tests that care look at body().
Bytes bytesOf(const _IOP_OctetSeq& seq) { return seq.length() ? Bytes(seq.data(), seq.data() + seq.length()) : Bytes{}; }

Bytes written(const _IOP_SequenceOutStream& out) { return Bytes(out.octets(), out.octets() + out.octet_count()); }

// Marks a null string as "<nil>" to keep it apart from an empty one.
std::string text(const _Nembro_String& s) { return s.is_null() ? std::string("<nil>") : std::string(s.c_str(), s.length()); }

TEST(IopOctetSeq, HexFormIsUpperCaseHighNibbleFirst)
{
    EXPECT_EQ(text(seqOf({0x00, 0xAB, 0x7F}).to_hex()), "00AB7F");
    // 0x0F must give "0F": a leading zero nibble is kept, so each octet takes two characters.
    EXPECT_EQ(text(seqOf({0xF0, 0x0F, 0x5C}).to_hex()), "F00F5C");
    EXPECT_TRUE(_IOP_OctetSeq().to_hex().is_null());
    EXPECT_TRUE(seqOf({}).to_hex().is_null());
}

TEST(IopOctetSeq, StringFormsCarryTheCharactersWithoutTerminator)
{
    _IOP_OctetSeq key(_Nembro_String("IIOP1.0"));
    EXPECT_EQ(bytesOf(key), (Bytes{'I', 'I', 'O', 'P', '1', '.', '0'}));
    EXPECT_EQ(text(key.to_string()), "IIOP1.0");
    EXPECT_TRUE(_IOP_OctetSeq().to_string().is_null());
}

TEST(IopOctetSeq, ComparesByContentAndTreatsEveryEmptyFormAsEqual)
{
    struct Case {
        const char* name;
        _IOP_OctetSeq a, b;
        // 0 for equal and 1 for different. There is no ordering, so both directions are expected
        // to give the same result.
        int result;
    };
    _IOP_OctetSeq shared = seqOf({1, 2});
    const Case cases[] = {
        {"null and empty body", _IOP_OctetSeq(), seqOf({}), 0},
        {"two nulls", _IOP_OctetSeq(), _IOP_OctetSeq(), 0},
        {"one body", shared, shared, 0},
        {"equal octets", seqOf({1, 2, 3}), seqOf({1, 2, 3}), 0},
        {"last octet differs", seqOf({1, 2, 3}), seqOf({1, 2, 4}), 1},
        {"lengths differ", seqOf({1, 2}), seqOf({1, 2, 3}), 1},
        {"null and octets", _IOP_OctetSeq(), seqOf({0}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.compare(c.b), c.result);
        EXPECT_EQ(c.b.compare(c.a), c.result);
    }
}

TEST(IopOctetSeq, CopiesShareOneBodyAndSelfAssignmentKeepsIt)
{
    _IOP_OctetSeq a = seqOf({9, 8, 7});
    OctetSeqRep* body = a.body();
    {
        _IOP_OctetSeq b(a);
        EXPECT_EQ(b.body(), body);
        EXPECT_EQ(body->_ref_count(), 2);
    }
    EXPECT_EQ(body->_ref_count(), 1);
    const _IOP_OctetSeq& self = a;
    // The body has a single owner here. An assignment that released the old body before taking the
    // new one would drop the count to 0 and lose it.
    a = self;
    EXPECT_EQ(a.body(), body);
    EXPECT_EQ(body->_ref_count(), 1);
    EXPECT_EQ(bytesOf(a), (Bytes{9, 8, 7}));
}

TEST(IopOctetSeq, MarshalsAsLengthThenOctets)
{
    struct Case {
        const char* name;
        _IOP_OctetSeq seq;
        Bytes wire;  // after one octet already in the stream
    };
    const Case cases[] = {
        {"three octets", seqOf({'a', 'b', 'c'}), {0xEE, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}},
        {"empty body", seqOf({}), {0xEE, 0, 0, 0, 0, 0, 0, 0}},
        {"null handle", _IOP_OctetSeq(), {0xEE, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _IOP_SequenceOutStream out(256);
        // Puts the length at count 1, so three padding octets must come before it. The octets
        // after the length are not aligned or padded.
        ASSERT_EQ(out.write_octet(0xEE), 1);
        ASSERT_EQ(c.seq.marshal(out), 1);
        EXPECT_EQ(written(out), c.wire);
    }
}

TEST(IopOctetSeq, UnmarshalsInEitherByteOrder)
{
    const Bytes little = {3, 0, 0, 0, 'x', 'y', 'z'};
    const Bytes big = {0, 0, 0, 3, 'x', 'y', 'z'};
    for (int32_t order : {1, 0}) {
        const Bytes& wire = order ? little : big;
        _IOP_SequenceInStream in(static_cast<int32_t>(wire.size()), wire.data());
        // Only the length depends on the order; the octets are the same in both messages.
        in.set_byte_order(order);
        _IOP_OctetSeq seq;
        ASSERT_EQ(seq.unmarshal(in), 1);
        EXPECT_EQ(bytesOf(seq), (Bytes{'x', 'y', 'z'}));
    }
}

TEST(IopOctetSeq, EmptyOnTheWireGivesABodyOfLengthZero)
{
    const Bytes wire = {0, 0, 0, 0};
    _IOP_SequenceInStream in(4, wire.data());
    // Starts with content so that the test shows it being replaced. As a null handle is also
    // written as length 0, it comes back from the wire as an empty body and not as null.
    _IOP_OctetSeq seq = seqOf({1});
    ASSERT_EQ(seq.unmarshal(in), 1);
    ASSERT_NE(seq.body(), nullptr);
    EXPECT_EQ(seq.length(), 0u);
}

TEST(IopOctetSeq, LengthBeyondTheStreamFailsAndLeavesTheHandleAlone)
{
    struct Case {
        const char* name;
        Bytes wire;
    };
    // The first length is 0xFFFFFFF0 with four octets behind it, the second is 5 with four behind
    // it, and the third breaks off inside the length itself.
    const Case cases[] = {
        {"huge length in an 8-octet buffer", {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"one octet short", {5, 0, 0, 0, 1, 2, 3, 4}},
        {"no length at all", {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _IOP_SequenceInStream in(static_cast<int32_t>(c.wire.size()), c.wire.data());
        _IOP_OctetSeq seq = seqOf({0x42});
        OctetSeqRep* before = seq.body();
        EXPECT_EQ(seq.unmarshal(in), 0);
        EXPECT_EQ(seq.body(), before);
        EXPECT_EQ(bytesOf(seq), (Bytes{0x42}));
        // Nothing past the length was consumed: the refusal came first.
        EXPECT_LE(in.byte_count(), 4u);
    }
}

TEST(IopOctetSeq, StreamedMessageServesTheTrueLengthAndRefusesAFalseOne)
{
    // A streamed message cannot say how much is left: a large true length is
    // gathered as it arrives, a false one fails when the connection runs dry.
    Bytes wire = {0xA0, 0x86, 0x01, 0x00};  // 100000
    // 251 is prime, so losing or repeating a block whose size is a power of two shifts the
    // pattern.
    for (uint32_t i = 0; i < 100000; ++i) wire.push_back(static_cast<uint8_t>(i % 251));
    giop_test::FakeConnection in(4096, wire);
    _IOP_OctetSeq seq;
    ASSERT_EQ(seq.unmarshal(in), 1);
    ASSERT_EQ(seq.length(), 100000u);
    // 99999 % 251 is 101, so the last octet alone reveals such a shift.
    EXPECT_EQ(seq.data()[99999], 99999 % 251);

    // Claims 0xFFFFFFF0 octets and delivers three.
    giop_test::FakeConnection liar(4096, {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    _IOP_OctetSeq none;
    EXPECT_EQ(none.unmarshal(liar), 0);
    EXPECT_EQ(none.body(), nullptr);
}

TEST(IopEncapsulation, OneUlongIsTheOrderOctetPaddingAndTheValue)
{
    _IOP_EncapsOutStream out(256);
    ASSERT_EQ(out.write_ulong(5), 1);
    _IOP_OctetSeq encaps = out.to_octet_seq();
    // The order octet belongs to the count, so the ulong needs three octets of padding to reach
    // count 4.
    EXPECT_EQ(bytesOf(encaps), (Bytes{1, 0, 0, 0, 5, 0, 0, 0}));

    _IOP_EncapsInStream in(encaps);
    uint32_t v = 0;
    ASSERT_EQ(in.read_ulong(&v), 1);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(in.swapping(), 0);
}

TEST(IopEncapsulation, ReaderFollowsTheOrderOctetOfTheWriter)
{
    // Order 0, three padding octets, the ulong 5, then the ushort 7 at count 8, where no padding
    // is needed.
    _IOP_OctetSeq big = seqOf({0, 0, 0, 0, 0, 0, 0, 5, 0, 7});
    _IOP_EncapsInStream in(big);
    uint32_t v = 0;
    uint16_t s = 0;
    ASSERT_EQ(in.read_ulong(&v), 1);
    ASSERT_EQ(in.read_ushort(&s), 1);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(s, 7u);
    // All ten octets are used up, so one more must fail.
    EXPECT_EQ(in.read_octet(reinterpret_cast<uint8_t*>(&s)), 0);
}

TEST(IopEncapsulation, EmptySequenceMakesAStreamThatFailsEveryRead)
{
    _IOP_OctetSeq empty;
    // There is no order octet to take, and making the stream must cope with that; the failure
    // shows at the first read.
    _IOP_EncapsInStream in(empty);
    uint8_t octet = 0;
    EXPECT_EQ(in.read_octet(&octet), 0);
}

TEST(IopEncapsulation, NestedEncapsulationTravelsBehindItsLength)
{
    _IOP_EncapsOutStream inner(256);
    ASSERT_EQ(inner.write_ushort(0x0102), 1);
    _IOP_EncapsOutStream outer(256);
    ASSERT_EQ(inner.to_octet_seq().marshal(outer), 1);
    // The inner value is aligned from the inner order octet: one padding octet takes it to count
    // 2. Its place in the outer stream, count 10, plays no part, so the inner octets can be
    // embedded unchanged behind their length of 4.
    EXPECT_EQ(written(outer), (Bytes{1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 2, 1}));

    _IOP_OctetSeq whole = outer.to_octet_seq();
    _IOP_EncapsInStream reader(whole);
    _IOP_OctetSeq got;
    ASSERT_EQ(got.unmarshal(reader), 1);
    _IOP_EncapsInStream innerReader(got);
    uint16_t s = 0;
    ASSERT_EQ(innerReader.read_ushort(&s), 1);
    EXPECT_EQ(s, 0x0102);
}

}  // namespace
