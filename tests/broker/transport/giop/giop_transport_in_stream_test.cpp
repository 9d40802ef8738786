/*
 * Checks how the GIOP input stream pulls octets from its transport and where it stops. A test puts
 * octets on a fake connection, sets a message end where the case needs one, reads values, and then
 * looks at the recorded pulls, each a maximum and a minimum, or at what is still on the
 * connection. With a known end the stream may read ahead as far as its buffer and that end allow.
 * Without one it pulls exactly what a read needs, since anything further could belong to the next
 * message.
 */
#include "broker/transport/giop/giop_transport_in_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "broker/core/core_limits.h"
#include "broker/core/nembro_string.h"
#include "broker/core/qvl_octet_sequence.h"
#include "tests/broker/transport/giop/giop_fake_connection.h"

namespace {

using Bytes = std::vector<uint8_t>;

using giop_test::FakeConnection;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// 12 octets of a GIOP 1.0 little-endian reply header with the given size.
Bytes replyHeader(uint32_t size)
{
    return {'G', 'I', 'O', 'P', 1, 0, 1, 1, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
}

TEST(GiopTransportInStream, KnownSizeReplyLeavesTheNextMessageOnTheConnection)
{
    Bytes body = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // A second message of sixteen octets follows the first, so the count left on the connection
    // reveals any octet read too far.
    Bytes next = replyHeader(4);
    FakeConnection in(4096, concat({replyHeader(20), body, next, {1, 2, 3, 4}}));

    unsigned char head[8];
    uint32_t size = 0;
    ASSERT_EQ(in.read_octets(head, 8), 1);
    ASSERT_EQ(in.read_ulong(&size), 1);
    ASSERT_EQ(size, 20u);
    ASSERT_EQ(in.set_message_size(size), 1);
    EXPECT_EQ(in.message_end(), 32u);

    uint32_t first = 0;
    ASSERT_EQ(in.read_ulong(&first), 1);
    EXPECT_EQ(first, 7u);
    // The whole rest of the message came in one read, and not an octet more.
    EXPECT_EQ(in.pulls.back(), (FakeConnection::Pull{20, 4}));
    unsigned char rest[16];
    ASSERT_EQ(in.read_octets(rest, 16), 1);
    EXPECT_EQ(rest[15], 0x88);
    EXPECT_EQ(in.unread_on_connection(), next.size() + 4);

    unsigned char beyond;
    // All 32 octets are used up, so the read fails at the message end although the connection
    // still has octets to give.
    EXPECT_EQ(in.read_octet(&beyond), 0);
    EXPECT_EQ(in.unread_on_connection(), next.size() + 4);
}

// Records the largest block a reader asks for at once: the storage it sized.
class CountingConnection : public FakeConnection {
public:
    using FakeConnection::FakeConnection;
    // Notes the size and passes the call on, so the reads themselves stay unchanged. A reader that
    // allocated by the claimed length would show up here as a request of that length.
    int read_octets(void* to, uint32_t n) override
    {
        largest = std::max(largest, n);
        return FakeConnection::read_octets(to, n);
    }
    int read_chars(void* to, uint32_t n) override
    {
        largest = std::max(largest, n);
        return FakeConnection::read_chars(to, n);
    }
    uint32_t largest = 0;
};

TEST(GiopTransportInStream, AClaimedEndVouchesOnlyForOctetsThatHaveArrived)
{
    // A reply whose header claims nearly 4 GiB, holding a 16 MiB string and
    // a 16 MiB octet sequence of which a few octets ever arrive.
    const Bytes lie = {0, 0, 0, 1, 'a', 'b', 'c', 'd', 'e'};
    for (bool octets : {false, true}) {
        SCOPED_TRACE(octets ? "octet sequence" : "string");
        CountingConnection in(4096, concat({replyHeader(0xFFFFFF00), lie}));
        unsigned char head[8];
        uint32_t size = 0, left = 0;
        ASSERT_EQ(in.read_octets(head, 8), 1);
        ASSERT_EQ(in.read_ulong(&size), 1);
        ASSERT_EQ(in.set_message_size(size), 1);
        // Forgets the header read, so that only the requests made while unmarshalling are
        // measured.
        in.largest = 0;
        // The end is known but the octets up to it are not in the buffer, so the stream gives no
        // figure that a length could be checked against.
        EXPECT_FALSE(in.octets_left(&left));
        if (octets) {
            _QVL_Sequence<unsigned char> seq;
            EXPECT_EQ(seq._unmarshal(in), 0);
        } else {
            _Nembro_String text;
            EXPECT_EQ(text._unmarshal(in), 0);
        }
        // The reader has to ask in bounded steps and fail when the octets run out, instead of
        // making room for 16 MiB first.
        EXPECT_LE(in.largest, kOctetReadStep);
    }
}

TEST(GiopTransportInStream, AWhollyBufferedMessageVouchesForItsRest)
{
    FakeConnection in(4096, concat({replyHeader(7), {3, 0, 0, 0, 'a', 'b', 'c'}}));
    unsigned char head[8];
    uint32_t size = 0, left = 0;
    ASSERT_EQ(in.read_octets(head, 8), 1);
    ASSERT_EQ(in.read_ulong(&size), 1);
    ASSERT_EQ(in.set_message_size(size), 1);
    uint32_t first = 0;
    // Seven octets fit both the buffer and the message end, so this read fetches them all. The
    // three after the ulong are then already held, and octets_left can answer for them.
    ASSERT_EQ(in.read_ulong(&first), 1);
    ASSERT_TRUE(in.octets_left(&left));
    EXPECT_EQ(left, 3u);
}

TEST(GiopTransportInStream, StreamedMessageIsReadInExactlyThePiecesAskedFor)
{
    Bytes wire = concat({{'G', 'I', 'O', 'P', 1, 0, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF}, {1, 0, 0, 0, 0x2A, 0, 0, 0}, {9, 9}});
    FakeConnection in(4096, wire);
    unsigned char magic[4], version[2], order, type, flag;
    uint32_t size = 0, id = 0;
    ASSERT_EQ(in.read_octets(magic, 4), 1);
    ASSERT_EQ(in.read_octets(version, 2), 1);
    ASSERT_EQ(in.read_octet(&order), 1);
    ASSERT_EQ(in.read_octet(&type), 1);
    ASSERT_EQ(in.read_ulong(&size), 1);
    EXPECT_EQ(size, 0xFFFFFFFFu);
    ASSERT_EQ(in.read_octet(&flag), 1);
    ASSERT_EQ(in.read_ulong(&id), 1);  // three padding octets, then the ulong
    EXPECT_EQ(id, 0x2Au);

    using P = FakeConnection::Pull;
    // Minimum equals maximum in every pull, as no spare octet may be fetched while the end is
    // unknown. The {3, 3} is padding: thirteen octets have been read and the ulong starts at
    // sixteen.
    EXPECT_EQ(in.pulls, (std::vector<P>{{4, 4}, {2, 2}, {1, 1}, {1, 1}, {4, 4}, {1, 1}, {3, 3}, {4, 4}}));
    EXPECT_EQ(in.message_end_known(), 0);
    EXPECT_EQ(in.unread_on_connection(), 2u);
}

TEST(GiopTransportInStream, KeepsUnreadOctetsWhenTheBufferIsRefilled)
{
    // One octet, padding, then six ulongs through a 10-octet buffer: every
    // refill carries a partly read ulong over to the start of the buffer.
    Bytes wire = {0x5A, 0, 0, 0};
    for (uint32_t v = 1; v <= 6; ++v) wire.insert(wire.end(), {uint8_t(v), 0, 0, uint8_t(0xA0 + v)});
    // The first ten octets hold the flag, its padding, the first ulong and two octets of the
    // second. Those two must survive the refill that brings the other half.
    FakeConnection in(10, wire);
    ASSERT_EQ(in.set_message_size(static_cast<uint32_t>(wire.size())), 1);
    unsigned char octet = 0;
    ASSERT_EQ(in.read_octet(&octet), 1);
    EXPECT_EQ(octet, 0x5A);
    for (uint32_t v = 1; v <= 6; ++v) {
        uint32_t got = 0;
        ASSERT_EQ(in.read_ulong(&got), 1);
        // The value marks both the first and the last octet of the ulong, so a loss or shift at
        // either edge shows: for v = 1 the octets 01 00 00 A1 give 0xA1000001.
        EXPECT_EQ(got, (0xA0u + v) << 24 | v);
    }
    for (const FakeConnection::Pull& p : in.pulls) EXPECT_LE(p.maximum, 10u);
}

TEST(GiopTransportInStream, LongBlocksComeStraightFromTheTransportOnlyWhenAskedTo)
{
    using GIOP_Transport::BlockReads;
    using P = FakeConnection::Pull;
    Bytes block(300);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 3);
    const Bytes next = replyHeader(0);
    struct Case {
        const char* name;
        BlockReads blocks;
        uint32_t size;      // message size from the header; 0xFFFFFFFF streamed
        uint32_t wanted;    // octets of the block read after the first ulong
        int ok;
        std::vector<P> pulls;  // after the header's
    };
    // Size 304 is the ulong plus the 300-octet block. In the first row 300 - 12 = 288 octets are
    // still needed, more than the buffer holds, so they go straight to the caller. In the third
    // row 196 octets remain after the ulong, fewer than the 300 wanted, so the read fails without
    // another pull. In the last row 20 - 12 = 8 are needed, few enough to refill the buffer, which
    // reads ahead up to 16.
    const Case cases[] = {
        // 12 of the block come with the first refill of the 16-octet buffer.
        {"direct, known end", BlockReads::Direct, 304, 300, 1, {{16, 4}, {288, 288}}},
        {"direct, streamed", BlockReads::Direct, 0xFFFFFFFF, 300, 1, {{4, 4}, {300, 300}}},
        {"direct, past the message end", BlockReads::Direct, 200, 300, 0, {{16, 4}}},
        {"short block through the buffer", BlockReads::Direct, 304, 20, 1, {{16, 4}, {16, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConnection in(16, concat({replyHeader(c.size), {9, 0, 0, 0}, block, next}), c.blocks);
        unsigned char head[8];
        uint32_t size = 0, first = 0;
        ASSERT_EQ(in.read_octets(head, 8), 1);
        ASSERT_EQ(in.read_ulong(&size), 1);
        // A streamed size is no real length and set_message_size would refuse it, so the end stays
        // unknown for that row.
        if (size != 0xFFFFFFFF) {
            ASSERT_EQ(in.set_message_size(size), 1);
        }
        in.pulls.clear();
        ASSERT_EQ(in.read_ulong(&first), 1);
        Bytes got(c.wanted);
        EXPECT_EQ(in.read_octets(got.data(), c.wanted), c.ok);
        EXPECT_EQ(in.pulls, c.pulls);
        if (c.ok == 0) continue;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), block.begin()));
        // Twelve header octets and the ulong make 16. Octets that bypass the buffer must be
        // counted too, since alignment and the message end depend on the count.
        EXPECT_EQ(in.byte_count(), 16 + c.wanted);
    }
    // Through the buffer, no pull is larger than the buffer.
    FakeConnection buffered(16, concat({replyHeader(304), {9, 0, 0, 0}, block, next}));
    // Set before the header is read, so the size includes it: 12 + 304 = 316.
    ASSERT_EQ(buffered.set_message_size(316), 1);
    Bytes all(316);
    ASSERT_EQ(buffered.read_octets(all.data(), 316), 1);
    for (const P& p : buffered.pulls) EXPECT_LE(p.maximum, 16u);
    EXPECT_EQ(buffered.unread_on_connection(), next.size());
}

TEST(GiopTransportInStream, MessageSizeWhoseEndPassesTheCountIsRefused)
{
    struct Case {
        const char* name;
        uint32_t size;
        int ok;
    };
    // Twelve octets are already read, so 0xFFFFFFF3 puts the end at 0xFFFFFFFF, the largest 32-bit
    // count. One more would wrap the end to 0, and the streamed size would wrap it to 11.
    const Case cases[] = {
        {"empty body", 0, 1},
        {"largest end that fits", 0xFFFFFFF3, 1},
        {"one past", 0xFFFFFFF4, 0},
        {"streamed size", 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeConnection in(64, replyHeader(c.size));
        unsigned char header[12];
        ASSERT_EQ(in.read_octets(header, 12), 1);
        EXPECT_EQ(in.set_message_size(c.size), c.ok);
        // A refused size must leave the end unknown, not half set.
        EXPECT_EQ(in.message_end_known(), c.ok);
    }
}

TEST(GiopTransportInStream, FailsWhenTheMessageOrTheConnectionEndsFirst)
{
    // The message says 4 octets; the peer sent 8, but reads of 8 must fail
    // without touching the next message.
    FakeConnection shortMessage(64, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(shortMessage.set_message_size(4), 1);
    unsigned char block[8];
    EXPECT_EQ(shortMessage.read_octets(block, 8), 0);
    EXPECT_TRUE(shortMessage.pulls.empty());
    double d = 0;
    EXPECT_EQ(shortMessage.read_double(&d), 0);
    // The double may draw in the message's own four octets before it fails, but the four behind
    // the end must stay.
    EXPECT_EQ(shortMessage.unread_on_connection(), 4u);

    // The message says 8, the connection closes after 3.
    FakeConnection closed(64, {1, 2, 3});
    ASSERT_EQ(closed.set_message_size(8), 1);
    uint32_t v = 0;
    // The message end would allow four octets, but the transport delivers three, so the short pull
    // itself has to make the read fail.
    EXPECT_EQ(closed.read_ulong(&v), 0);
}

TEST(GiopTransportInStream, BelievesNoMoreThanTheRoomItGaveTheTransport)
{
    struct Boastful : GIOP_Transport::InStream {
        Boastful() : GIOP_Transport::InStream(16) {}
        uint32_t raw_read(unsigned char* dest, uint32_t maximum, uint32_t) override
        {
            std::memset(dest, 1, maximum);
            // Claims 1000 octets more than there was room for. Had the stream believed it, the
            // second read would be served from beyond the 16-octet buffer instead of causing a new
            // pull.
            return maximum + 1000;
        }
    } in;
    unsigned char block[17];
    EXPECT_EQ(in.read_octets(block, 16), 1);
    EXPECT_EQ(in.read_octets(block, 1), 1);  // a further honest-size refill
}

}  // namespace
