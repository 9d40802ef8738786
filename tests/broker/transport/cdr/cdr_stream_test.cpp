/*
 * Pins down how the CDR streams align, order, split and refuse values. One table of golden octets
 * drives both directions: writePrim and readPrim pick the stream call by Prim and carry the value
 * as raw bits. RecordingOutStream keeps each buffer it empties and TrickleInStream refills in
 * small pieces, so alignment has to follow the count of octets since the start of the stream and
 * not the place in a buffer. Further tests cover refused overflows and refills, and the kind tests
 * check indirections that point back to an earlier kind by a negative offset.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "broker/transport/cdr/cdr_byte_order.h"
#include "tests/broker/transport/cdr/cdr_test_streams.h"

namespace {

using cdr_test::Bytes;
using cdr_test::RecordingOutStream;
using cdr_test::TrickleInStream;

// Selects the stream call in writePrim and readPrim; a new value needs a case in both switches.
enum class Prim { Octet, Char, Boolean, Short, UShort, Long, ULong, Float, Double };

// The value travels as its bit pattern so that one table holds every type.
int writePrim(CDR::OutStream& out, Prim p, uint64_t bits)
{
    switch (p) {
    case Prim::Octet: return out.write_octet(static_cast<unsigned char>(bits));
    case Prim::Char: return out.write_char(static_cast<char>(bits));
    case Prim::Boolean: return out.write_boolean(static_cast<int32_t>(bits));
    case Prim::Short: return out.write_short(static_cast<int16_t>(bits));
    case Prim::UShort: return out.write_ushort(static_cast<uint16_t>(bits));
    case Prim::Long: return out.write_long(static_cast<int32_t>(bits));
    case Prim::ULong: return out.write_ulong(static_cast<uint32_t>(bits));
    case Prim::Float: return out.write_float(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    case Prim::Double: return out.write_double(std::bit_cast<double>(bits));
    }
    // Reached only by a value outside the enum; 0 counts as a failed write.
    return 0;
}

// Signed values pass through the unsigned type of their own width, so the upper bits stay zero:
// long -2 comes back as 0xFFFFFFFE, as the table spells it, and not as 0xFFFFFFFFFFFFFFFE. The
// bits are stored even when the read fails, so the result must be checked first.
int readPrim(CDR::InStream& in, Prim p, uint64_t* bits)
{
    int ok = 0;
    switch (p) {
    case Prim::Octet: { unsigned char v = 0; ok = in.read_octet(&v); *bits = v; break; }
    case Prim::Char: { char v = 0; ok = in.read_char(&v); *bits = static_cast<unsigned char>(v); break; }
    case Prim::Boolean: { int32_t v = 0; ok = in.read_boolean(&v); *bits = static_cast<uint32_t>(v); break; }
    case Prim::Short: { int16_t v = 0; ok = in.read_short(&v); *bits = static_cast<uint16_t>(v); break; }
    case Prim::UShort: { uint16_t v = 0; ok = in.read_ushort(&v); *bits = v; break; }
    case Prim::Long: { int32_t v = 0; ok = in.read_long(&v); *bits = static_cast<uint32_t>(v); break; }
    case Prim::ULong: { uint32_t v = 0; ok = in.read_ulong(&v); *bits = v; break; }
    case Prim::Float: { float v = 0; ok = in.read_float(&v); *bits = std::bit_cast<uint32_t>(v); break; }
    case Prim::Double: { double v = 0; ok = in.read_double(&v); *bits = std::bit_cast<uint64_t>(v); break; }
    }
    return ok;
}

// One primitive written after `start` octets: the padding and value octets
// that follow the start, in each byte order.
struct Golden {
    const char* name;
    // Sets the alignment: a ulong after 5 octets gets 3 octets of padding to reach count 8, and
    // after 7 it gets 1.
    uint32_t start;
    Prim prim;
    uint64_t bits;
    Bytes little;
    Bytes big;
};

// Padding is zero and has the same length in both orders; only the value octets are reversed. The
// double made of the octets 01 to 08 tells a full reversal from one that swaps inside each half
// but leaves the halves in place.
const Golden kGolden[] = {
    {"octet needs no alignment", 3, Prim::Octet, 0xAB, {0xAB}, {0xAB}},
    {"char needs no alignment", 1, Prim::Char, 'x', {'x'}, {'x'}},
    {"short at an even count", 2, Prim::Short, 0x0102, {0x02, 0x01}, {0x01, 0x02}},
    {"short at an odd count", 3, Prim::Short, 0x0102, {0x00, 0x02, 0x01}, {0x00, 0x01, 0x02}},
    {"ushort at 1", 1, Prim::UShort, 0xFFFE, {0x00, 0xFE, 0xFF}, {0x00, 0xFF, 0xFE}},
    {"long -2 at 0", 0, Prim::Long, 0xFFFFFFFE, {0xFE, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFE}},
    {"ulong at 5", 5, Prim::ULong, 0x01020304,
     {0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01}, {0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}},
    {"ulong at 7", 7, Prim::ULong, 0xA0B0C0D0, {0x00, 0xD0, 0xC0, 0xB0, 0xA0}, {0x00, 0xA0, 0xB0, 0xC0, 0xD0}},
    {"float 1.0 at 6", 6, Prim::Float, 0x3F800000,
     {0x00, 0x00, 0x00, 0x00, 0x80, 0x3F}, {0x00, 0x00, 0x3F, 0x80, 0x00, 0x00}},
    {"double at 4", 4, Prim::Double, 0x3FF0000000000000,
     {0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F},
     {0, 0, 0, 0, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"double at 1, distinct octets", 1, Prim::Double, 0x0102030405060708,
     {0, 0, 0, 0, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
     {0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    {"double at 8", 8, Prim::Double, 0x8000000000000001,
     {0x01, 0, 0, 0, 0, 0, 0, 0x80}, {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
    {"boolean true", 2, Prim::Boolean, 1, {0x01}, {0x01}},
};

// 0xEE is neither the zero of padding nor the 0xCC that RecordingOutStream leaves in unused
// storage, so a mix-up of the three shows in the output.
Bytes filler(uint32_t n) { return Bytes(n, 0xEE); }

TEST(CdrOutStream, WritesGoldenOctetsWithZeroPaddingAtEveryBufferSize)
{
    // The writer is given no byte order here, so its output is compared with the little column
    // alone; the big column serves the reader test.
    static_assert(CDR::NativeByteOrder == 1, "the golden output is little endian");
    // The longest case is 16 octets: a buffer of 64 never overflows, while one of 4 has to be
    // emptied between the halves of a double.
    for (int32_t capacity : {4, 8, 12, 64}) {
        for (const Golden& g : kGolden) {
            SCOPED_TRACE(testing::Message() << g.name << ", buffer " << capacity);
            RecordingOutStream out(capacity);
            Bytes start = filler(g.start);
            // Some cases start at 0, so an empty block, whose pointer may be null, must also
            // succeed.
            ASSERT_EQ(out.write_octets(start.data(), g.start), 1);
            ASSERT_EQ(writePrim(out, g.prim, g.bits), 1);
            Bytes want = start;
            want.insert(want.end(), g.little.begin(), g.little.end());
            EXPECT_EQ(out.bytes(), want);
            // The count includes filler and padding and keeps running across emptied buffers.
            EXPECT_EQ(out.byte_count(), want.size());
        }
    }
}

TEST(CdrInStream, ReadsGoldenOctetsInBothOrdersAcrossRefills)
{
    // A refill serves at least what is wanted: piece 1 brings just that, 3 can leave part of a
    // value to be moved to the front of the buffer, and 64 is cut down to the 16 octets the buffer
    // holds.
    for (uint32_t piece : {1u, 3u, 64u}) {
        for (const Golden& g : kGolden) {
            for (int32_t order : {1, 0}) {
                SCOPED_TRACE(testing::Message() << g.name << ", order " << order << ", piece " << piece);
                Bytes wire = filler(g.start);
                const Bytes& body = order ? g.little : g.big;
                wire.insert(wire.end(), body.begin(), body.end());
                TrickleInStream in(wire, 16, piece);
                // Must precede the value read, which is where the order takes effect.
                in.set_byte_order(order);
                Bytes skipped(g.start);
                ASSERT_EQ(in.read_octets(skipped.data(), g.start), 1);
                uint64_t bits = 0;
                ASSERT_EQ(readPrim(in, g.prim, &bits), 1);
                EXPECT_EQ(bits, g.bits);
                // Equality means the padding was skipped and counted too, with nothing left over.
                EXPECT_EQ(in.byte_count(), wire.size());
            }
        }
    }
}

TEST(CdrOutStream, KeepsFourOctetValuesInOneBufferButMaySplitADouble)
{
    RecordingOutStream out(8);
    Bytes six = filler(6);
    ASSERT_EQ(out.write_octets(six.data(), 6), 1);
    ASSERT_EQ(out.write_ulong(0x11223344), 1);  // 2 padding octets fill the first buffer
    // The ulong lies in the second buffer, which is still being filled, so only one chunk has been
    // emptied. Four-octet values start at multiples of four and the buffer size is one too, so
    // none of them straddles two buffers.
    ASSERT_EQ(out.chunks.size(), 1u);
    EXPECT_EQ(out.chunks[0], (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0}));

    ASSERT_EQ(out.write_double(std::bit_cast<double>(uint64_t{0x0102030405060708})), 1);
    // Count 12 aligns to 16 within the second buffer; the halves fall apart.
    ASSERT_EQ(out.chunks.size(), 2u);
    EXPECT_EQ(out.chunks[1], (Bytes{0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}));
    // The double takes counts 16 to 23 and is still buffered, which is why bytes() is needed to
    // see it and not chunks.
    Bytes all = out.bytes();
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(Bytes(all.begin() + 16, all.end()),
              (Bytes{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
}

TEST(CdrOutStream, BooleanGoesOutAsOneAndReadsBackAsTheOctetItself)
{
    RecordingOutStream out(8);
    // Any non-zero value is reduced to the octet 1 on output.
    ASSERT_EQ(out.write_boolean(2), 1);
    ASSERT_EQ(out.write_boolean(0), 1);
    EXPECT_EQ(out.bytes(), (Bytes{1, 0}));

    // The reader does no such reduction: an octet of 2 from another writer is handed on as 2, so
    // callers should test for non-zero and not compare with 1.
    TrickleInStream in({2, 0}, 8, 1);
    int32_t first = -1, second = -1;
    ASSERT_EQ(in.read_boolean(&first), 1);
    ASSERT_EQ(in.read_boolean(&second), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST(CdrOutStream, FailsWhenTheSubclassCannotMakeRoom)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        int (*write)(CDR::OutStream&);
    };
    const Case cases[] = {
        {"ulong after its padding", [](CDR::OutStream& o) { return o.write_ulong(1); }},
        {"short after its padding", [](CDR::OutStream& o) { return o.write_short(1); }},
        {"octet block beyond the buffer", [](CDR::OutStream& o) {
             const unsigned char five[5] = {};
             return o.write_octets(five, 5);
         }},
        {"padding of a double", [](CDR::OutStream& o) { return o.write_double(1.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No overflow is allowed at all, so the first request for a new buffer is refused.
        RecordingOutStream out(4, 0);
        const unsigned char three[3] = {};
        // Three octets leave one free: each write needs a second buffer,
        // which is refused.
        ASSERT_EQ(out.write_octets(three, 3), 1);
        EXPECT_EQ(c.write(out), 0);
        // Exactly one request shows that the write gives up at the first refusal. The double, for
        // instance, needs 5 padding octets from count 3; one fits and the next asks for room.
        EXPECT_EQ(out.overflows, 1);
    }
}

TEST(CdrOutStream, OverflowThatLeavesNoRoomFailsInsteadOfOverrunning)
{
    struct NoRoom : CDR::OutStream {
        unsigned char four[4] = {};
        NoRoom() : CDR::OutStream(4, four) {}
        int overflow() override { return 1; }  // claims room, makes none
    } out;
    const unsigned char six[6] = {1, 2, 3, 4, 5, 6};
    // Four octets fit, then the overflow reports success without freeing anything. The writer has
    // to look at the room again after each overflow, or it would run past the array or loop
    // forever.
    EXPECT_EQ(out.write_octets(six, 6), 0);
    EXPECT_EQ(out.write_ulong(7), 0);
    // Only the four octets that fit are counted; the refused ulong adds nothing.
    EXPECT_EQ(out.byte_count(), 4u);
}

TEST(CdrOutStream, EmptyOctetBlockNeedsNoRoom)
{
    RecordingOutStream out(4, 0);
    const unsigned char four[4] = {9, 9, 9, 9};
    ASSERT_EQ(out.write_octets(four, 4), 1);
    // The buffer is full at this point, so a writer that asked for room before looking at the
    // length would overflow and fail here.
    EXPECT_EQ(out.write_octets(four, 0), 1);
    EXPECT_EQ(out.write_chars(four, 0), 1);
    EXPECT_EQ(out.overflows, 0);
}

TEST(CdrOutStream, SizeIsRoundedDownToAMultipleOfFour)
{
    unsigned char seven[7] = {};
    struct Fixed : CDR::OutStream {
        Fixed(unsigned char* b) : CDR::OutStream(7, b) {}
        int overflow() override { return 0; }
    } out(seven);
    // Uses up the whole usable size, as 7 is cut to 4. With 7 kept, the octet below would land at
    // index 4 and succeed.
    EXPECT_EQ(out.write_ulong(1), 1);
    EXPECT_EQ(out.write_octet(1), 0);  // the three octets past 4 are not used
}

TEST(CdrInStream, SwapsForEachMessageInItsOwnOrder)
{
    // A big-endian message, then a little-endian one, on one stream.
    TrickleInStream in({0x01, 0x02, 0x03, 0x04, 0x04, 0x03, 0x02, 0x01}, 16, 1);
    uint32_t v = 0;
    in.set_byte_order(0);
    // Swapping is relative to the host, which the static assertion above fixes as little endian.
    EXPECT_EQ(in.swapping(), 1);
    ASSERT_EQ(in.read_ulong(&v), 1);
    EXPECT_EQ(v, 0x01020304u);
    in.set_byte_order(1);
    EXPECT_EQ(in.swapping(), 0);
    ASSERT_EQ(in.read_ulong(&v), 1);
    EXPECT_EQ(v, 0x01020304u);
    in.set_byte_order(2);  // any non-zero flag is little endian
    EXPECT_EQ(in.swapping(), 0);
}

TEST(CdrInStream, FailsWhenTheOctetsRunOut)
{
    struct Case {
        const char* name;
        Bytes wire;
        int (*read)(CDR::InStream&);
    };
    // A value cut short must fail as a whole. The ushort after one octet needs a padding octet
    // that is not there, and the double gets its first four octets but only three of the other
    // four.
    const Case cases[] = {
        {"ulong of three octets", {1, 2, 3}, [](CDR::InStream& i) { uint32_t v; return i.read_ulong(&v); }},
        {"padding past the end", {1}, [](CDR::InStream& i) {
             unsigned char o;
             uint16_t s;
             return i.read_octet(&o) && i.read_ushort(&s) ? 1 : 0;
         }},
        {"double's second half", {1, 2, 3, 4, 5, 6, 7}, [](CDR::InStream& i) { double d; return i.read_double(&d); }},
        {"octet block past the end", {1, 2}, [](CDR::InStream& i) {
             unsigned char b[3];
             return i.read_octets(b, 3);
         }},
        {"empty stream", {}, [](CDR::InStream& i) { unsigned char o; return i.read_octet(&o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrickleInStream in(c.wire, 16, 1);
        EXPECT_EQ(c.read(in), 0);
    }
}

TEST(CdrInStream, RefillThatClaimsSuccessButDeliversNothingFails)
{
    // The stream has no buffer at all, so a reader that trusted the result of the refill would
    // copy from a null pointer or never finish.
    cdr_test::EmptyRefillInStream in;
    unsigned char block[2];
    uint32_t v = 0;
    double d = 0;
    EXPECT_EQ(in.read_octets(block, 2), 0);
    EXPECT_EQ(in.read_ulong(&v), 0);
    EXPECT_EQ(in.read_double(&d), 0);
    // Nothing is wanted, so the useless refill does not matter.
    EXPECT_EQ(in.read_octets(block, 0), 1);
}

TEST(CdrInStream, LongOctetBlockIsGatheredFromManyRefills)
{
    Bytes wire(1000);
    // Multiplying by 7 gives 256 different octets before the pattern repeats, so a lost, doubled
    // or misplaced piece changes the result.
    for (size_t i = 0; i < wire.size(); ++i) wire[i] = static_cast<uint8_t>(i * 7);
    // A refill brings at most 16 octets, so the block takes at least 63 of them.
    TrickleInStream in(wire, 16, 5);
    Bytes got(wire.size());
    ASSERT_EQ(in.read_octets(got.data(), static_cast<uint32_t>(got.size())), 1);
    EXPECT_EQ(got, wire);
    EXPECT_EQ(in.byte_count(), 1000u);
}

// Kinds and indirections: the stream remembers where each kind began and
// resolves an offset back to the same back-count on both sides.
TEST(CdrKinds, IndirectionOffsetCountsFromTheEndOfItsField)
{
    RecordingOutStream out(16);
    Bytes eight = filler(8);
    ASSERT_EQ(out.write_octets(eight.data(), 8), 1);
    ASSERT_EQ(out.write_kind(15), 1);  // counts 8..11
    Bytes pad(28, 0x11);
    ASSERT_EQ(out.write_octets(pad.data(), 28), 1);  // up to count 40
    // Back-count 1 is the newest kind. The marker 0xFFFFFFFF takes counts 40 to 43 and the offset
    // 44 to 47, so the field ends at 48, and 48 - 40 = 8 is where the kind began.
    ASSERT_EQ(out.write_indirection(1), 1);
    Bytes wire = out.bytes();
    ASSERT_EQ(wire.size(), 48u);
    EXPECT_EQ(Bytes(wire.begin() + 8, wire.begin() + 12), (Bytes{15, 0, 0, 0}));
    EXPECT_EQ(Bytes(wire.begin() + 40, wire.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0xFF, 0xFF, 0xFF}));  // -40

    // The 48 octets pass through a buffer of 16, so the place of the kind has to be remembered as
    // a stream count; its octets have left the buffer by the time the indirection is read.
    TrickleInStream in(wire, 16, 3);
    Bytes skip(8);
    int32_t isIndirection = -1, index = 0;
    uint32_t kind = 0;
    ASSERT_EQ(in.read_octets(skip.data(), 8), 1);
    ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
    EXPECT_EQ(isIndirection, 0);
    EXPECT_EQ(kind, 15u);
    ASSERT_EQ(in.read_octets(pad.data(), 28), 1);
    ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
    EXPECT_EQ(isIndirection, 1);
    EXPECT_EQ(index, 1);
}

TEST(CdrKinds, BackCountsNumberTheKindsFromTheNewest)
{
    RecordingOutStream out(64);
    ASSERT_EQ(out.write_kind(16), 1);
    ASSERT_EQ(out.write_octet(7), 1);
    ASSERT_EQ(out.write_kind(19), 1);
    ASSERT_EQ(out.write_kind(21), 1);
    // The kinds begin at 0, 8 (after an octet and its padding) and 12. This field ends at 24, so
    // its offset is -24.
    ASSERT_EQ(out.write_indirection(3), 1);  // the first kind
    // An indirection is not numbered as a kind, so 2 still means the kind at 8. This field ends at
    // 32, and the offset is again -24.
    ASSERT_EQ(out.write_indirection(2), 1);  // the second
    // Valid back-counts run from 1 to the number of kinds written, here 3.
    EXPECT_EQ(out.write_indirection(0), 0);
    EXPECT_EQ(out.write_indirection(4), 0);

    TrickleInStream in(out.bytes(), 64, 64);
    int32_t isIndirection = 0, index = 0;
    uint32_t kind = 0;
    uint8_t octet = 0;
    ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
    ASSERT_EQ(in.read_octet(&octet), 1);
    ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
    ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
    EXPECT_EQ(kind, 21u);
    for (int32_t want : {3, 2}) {
        ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
        EXPECT_EQ(isIndirection, 1);
        EXPECT_EQ(index, want);
    }
}

TEST(CdrKinds, IndirectionThatHitsNoRememberedKindFails)
{
    struct Case {
        const char* name;
        Bytes wire;
        // Expected result of the second read_kind; the first one, on the plain kind, must succeed
        // in every case.
        int ok;
        int32_t index;
    };
    // All offsets count from 12. 0xF6 is -10 and gives 2, inside the kind; 4 gives 16, past the
    // end; 0xF8 is -8 and gives 4, the indirection's own marker, which is not remembered as a
    // kind.
    const Case cases[] = {
        // Kind at 0; indirection at 4, offset field at 8: 12 - 12 = 0.
        {"to the kind", {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xFF, 0xFF, 0xFF}, 1, 1},
        {"into the kind's middle", {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xF6, 0xFF, 0xFF, 0xFF}, 0, 0},
        {"forward", {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0, 0, 0}, 0, 0},
        {"to itself", {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0xFF}, 0, 0},
        {"offset missing", {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrickleInStream in(c.wire, 16, 1);
        int32_t isIndirection = 0, index = 0;
        uint32_t kind = 0;
        ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
        EXPECT_EQ(in.read_kind(&isIndirection, &kind, &index), c.ok);
        if (c.ok) {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST(CdrKinds, BigEndianOffsetIsSwappedLikeAnyLong)
{
    // The marker is all ones and reads the same in either order, so only the offset shows the
    // swap: 0xFFFFFFF4 is -12, which leads from 12 back to 0. Unswapped it would hit no kind.
    TrickleInStream in({0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF4}, 16, 1);
    in.set_byte_order(0);
    int32_t isIndirection = 0, index = 0;
    uint32_t kind = 0;
    ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
    EXPECT_EQ(kind, 5u);
    ASSERT_EQ(in.read_kind(&isIndirection, &kind, &index), 1);
    EXPECT_EQ(isIndirection, 1);
    EXPECT_EQ(index, 1);
}

}  // namespace
