/*
 * Checks the GIOP 1.0 message, request and reply headers and the service context list octet by
 * octet. Encoders write to a recording or in-memory stream whose output is compared with
 * hand-written octets, and decoders read such octets back. The message header's encode and decode
 * stop before the size, so a test that needs it writes or reads that ulong itself, on the reading
 * side once the stream has the sender's byte order. Encoders use the host's order while the
 * expected octets are little-endian, so those comparisons hold only on a little-endian host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_reply_header.h"
#include "broker/transport/giop/giop_request_header.h"
#include "tests/broker/transport/giop/giop_fake_connection.h"

namespace {

using giop_test::Bytes;
using giop_test::FakeConnection;
using giop_test::FakeSender;

// A Request without arguments for operation "ab", empty key, id 5, response
// expected, as a little-endian sender writes it (streamed size).
const Bytes kRequestLittle = {
    'G', 'I', 'O', 'P', 1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // header, type 0
    0, 0, 0, 0,                                              // no service contexts
    5, 0, 0, 0,                                              // request id
    1, 0, 0, 0,                                              // response expected, padding
    0, 0, 0, 0,                                              // empty object key
    2, 0, 0, 0, 'a', 'b', 0, 0,                              // operation, no NUL, padding
    0, 0, 0, 0,                                              // empty principal
};

// The same request from a big-endian sender.
const Bytes kRequestBig = {
    'G', 'I', 'O', 'P', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
    0, 0, 0, 0,
    0, 0, 0, 5,
    1, 0, 0, 0,
    0, 0, 0, 0,
    0, 0, 0, 2, 'a', 'b', 0, 0,
    0, 0, 0, 0,
};

// Sets just the three fields that differ from the defaults; the golden octets rely on the
// contexts, key and principal being empty in a fresh header.
GIOP::RequestHeader requestAb()
{
    GIOP::RequestHeader h;
    h.requestId = 5;
    h.responseExpected = 1;
    h.operation = _Nembro_String("ab");
    return h;
}

TEST(GiopRequest, EncodesTheGoldenOctetsAcrossSmallBuffers)
{
    // The message takes 40 octets, so a 16-octet buffer forces at least three sends, while 4096
    // holds it whole.
    for (int32_t bufferSize : {16, 4096}) {
        SCOPED_TRACE(bufferSize);
        FakeSender out(bufferSize);
        ASSERT_EQ(GIOP::MessageHeader(CDR::NativeByteOrder, GIOP::Request).encode(out), 1);
        ASSERT_EQ(out.write_ulong(GIOP::kStreamedMessageSize), 1);
        ASSERT_EQ(requestAb().encode(out), 1);
        // Pushes out the last, partly filled buffer; without it the tail of the message would be
        // absent from sent().
        ASSERT_EQ(out.flush(), 1);
        EXPECT_EQ(out.sent(), kRequestLittle);
        for (const Bytes& send : out.sends) EXPECT_LE(send.size(), static_cast<size_t>(bufferSize));
    }
}

TEST(GiopRequest, DecodesInTheSendersOwnOrder)
{
    for (const Bytes* wire : {&kRequestLittle, &kRequestBig}) {
        SCOPED_TRACE(wire == &kRequestBig ? "big endian" : "little endian");
        FakeConnection in(4096, *wire);
        GIOP::MessageHeader header;
        uint32_t size = 0;
        ASSERT_EQ(header.decode(in), 1);
        // Has to come before the first ulong. The streamed size is all ones and reads alike in
        // both orders, so it is the request id that proves the order took effect: 5 read the wrong
        // way round would be 0x05000000.
        in.set_byte_order(header.byteOrder);
        ASSERT_EQ(in.read_ulong(&size), 1);
        EXPECT_EQ(size, GIOP::kStreamedMessageSize);
        EXPECT_EQ(header.type, GIOP::Request);

        GIOP::RequestHeader request;
        ASSERT_EQ(request.decode(in), 1);
        EXPECT_EQ(request.serviceContexts.length(), 0u);
        EXPECT_EQ(request.requestId, 5u);
        EXPECT_NE(request.responseExpected, 0);
        EXPECT_EQ(request.objectKey.length(), 0u);
        EXPECT_EQ(std::string(request.operation.c_str()), "ab");
        EXPECT_EQ(request.requestingPrincipal.length(), 0u);
        // With no message end set, the stream pulls only what a read needs, so nothing left over
        // means decode went on through the empty principal at the very end.
        EXPECT_EQ(in.unread_on_connection(), 0u);
    }
}

TEST(GiopMessageHeader, AcceptsOnlyVersionOneZero)
{
    struct Case {
        const char* name;
        Bytes wire;
        int ok;
    };
    // The magic does not affect the result, as the XYZW row shows, but both version octets do. The
    // last row has a good version and fails because the order and type octets cannot be read.
    const Case cases[] = {
        {"GIOP 1.0", {'G', 'I', 'O', 'P', 1, 0, 1, 1}, 1},
        {"other magic, 1.0", {'X', 'Y', 'Z', 'W', 1, 0, 1, 1}, 1},
        {"version 1.1", {'G', 'I', 'O', 'P', 1, 1, 1, 1}, 0},
        {"version 2.0", {'G', 'I', 'O', 'P', 2, 0, 1, 1}, 0},
        {"cut after the version", {'G', 'I', 'O', 'P', 1, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _IOP_SequenceInStream in(static_cast<int32_t>(c.wire.size()), c.wire.data());
        GIOP::MessageHeader header;
        EXPECT_EQ(header.decode(in), c.ok);
    }
}

TEST(GiopMessageHeader, BigEndianSizeIsReadAfterTheOrderIsSet)
{
    FakeConnection in(4096, {'G', 'I', 'O', 'P', 1, 0, 0, 1, 0, 0, 0, 20});
    GIOP::MessageHeader header;
    ASSERT_EQ(header.decode(in), 1);
    EXPECT_EQ(header.byteOrder, 0);
    EXPECT_EQ(header.type, GIOP::Reply);
    in.set_byte_order(header.byteOrder);
    uint32_t size = 0;
    ASSERT_EQ(in.read_ulong(&size), 1);
    EXPECT_EQ(size, 20u);
    // The end is counted from the current position, so the size is set right after the twelve
    // header octets: 12 + 20 = 32. Read in little-endian order the size would have been
    // 0x14000000.
    ASSERT_EQ(in.set_message_size(size), 1);
    EXPECT_EQ(in.message_end(), GIOP::kMessageHeaderSize + 20);
}

TEST(GiopMessageHeader, GetObjectReferenceIsABareHeaderOfSizeZero)
{
    FakeSender out(64);
    ASSERT_EQ(GIOP::MessageHeader(CDR::NativeByteOrder, GIOP::GetObjectReference).encode(out), 1);
    ASSERT_EQ(out.write_ulong(0), 1);
    ASSERT_EQ(out.flush(), 1);
    EXPECT_EQ(out.sent(), (Bytes{'G', 'I', 'O', 'P', 1, 0, 1, 7, 0, 0, 0, 0}));
}

// The count of 28 is 4 for the number of contexts, 12 for the first context with its padding
// octet, 8 for the empty second one and 4 for the request id. The status stays unread.
TEST(GiopReplyHeader, IsReadPastItsServiceContextsToTheRequestId)
{
    const Bytes wire = {
        2, 0, 0, 0,                           // two contexts
        1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0,  // id 1, three octets, padding
        2, 0, 0, 0, 0, 0, 0, 0,               // id 2, empty
        9, 0, 0, 0,                           // request id
        0, 0, 0, 0,                           // reply status, left to the caller
    };
    _IOP_SequenceInStream in(static_cast<int32_t>(wire.size()), wire.data());
    GIOP::ReplyHeader reply;
    ASSERT_EQ(reply.decode(in), 1);
    EXPECT_EQ(reply.requestId, 9u);
    EXPECT_EQ(in.byte_count(), 28u);
}

TEST(GiopReplyHeader, EncodesNoContextsThenTheId)
{
    _IOP_SequenceOutStream out(256);
    GIOP::ReplyHeader reply;
    // Four different octets, so that a swapped order would show in the comparison.
    reply.requestId = 0x01020304;
    ASSERT_EQ(reply.encode(out), 1);
    EXPECT_EQ(Bytes(out.octets(), out.octets() + out.octet_count()), (Bytes{0, 0, 0, 0, 4, 3, 2, 1}));
}

TEST(GiopServiceContexts, CountThatCannotFitIsRefusedBeforeAnythingIsStored)
{
    struct Case {
        const char* name;
        Bytes wire;
        int ok;
    };
    // A context takes at least eight octets, an id and a length. The third row claims 0x10000000
    // contexts with eight octets left; the last claims two, which need sixteen, and also has
    // eight.
    const Case cases[] = {
        {"one context", {1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0x5A}, 1},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"count past the octets", {0, 0, 0, 0x10, 7, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"second context missing", {2, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _IOP_SequenceInStream in(static_cast<int32_t>(c.wire.size()), c.wire.data());
        GIOP::ServiceContextList list;
        ASSERT_EQ(GIOP::decodeServiceContexts(list, in), c.ok);
        if (c.ok) {
            ASSERT_EQ(list.length(), 1u);
            EXPECT_EQ(list[0].contextId, 7u);
            EXPECT_EQ(list[0].contextData.length(), 1u);
        }
    }
}

TEST(GiopRequestHeader, CopySharesTheKeyAndDuplicatesTheContexts)
{
    GIOP::RequestHeader h = requestAb();
    h.objectKey = _IOP_OctetSeq(_Nembro_String("key"));
    GIOP::ServiceContext context;
    context.contextId = 3;
    ASSERT_NE(h.serviceContexts.append(context), GIOP::ServiceContextList::kNoIndex);
    GIOP::RequestHeader copy(h);
    // Equal addresses, not just equal octets, show that both headers use the same key storage.
    EXPECT_EQ(copy.objectKey.body(), h.objectKey.body());
    // Changed only after the copy was made: the copy still reading 3 shows that its contexts are
    // separate elements.
    h.serviceContexts[0].contextId = 4;
    EXPECT_EQ(copy.serviceContexts[0].contextId, 3u);
}

}  // namespace
