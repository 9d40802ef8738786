/*
 * Drives the GIOP client against scripted connections, whose point records what is sent and
 * supplies octets to read as replies. A Call holds the caller's result, out argument and call
 * info; its on method builds a request and passes it to the client, and the test compares the
 * return value, the exception left in the info and the messages sent. Replies are fed beforehand
 * or made by a respond function from the request's id, and runDry sets how a read ends when no
 * octets are left. Forwarding tests register a transport that leads new references to a chosen
 * connection.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "broker/core/arg_list.h"
#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/mapping.h"
#include "broker/core/nembro_request.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_object.h"
#include "broker/core/system_exception.h"
#include "broker/transport/cdr/iop_encaps_out_stream.h"
#include "broker/transport/giop/giop_client.h"
#include "broker/transport/giop/stringified_reference.h"
#include "broker/transport/startup/transport_registry.h"
#include "tests/broker/transport/giop/giop_scripted_connection.h"

namespace {

using giop_test::Bytes;
using giop_test::replyMessage;
using giop_test::ScriptedPoint;
using giop_test::ScriptedProfile;

// One connection with a reference bound through it, as after a first call.
struct Connection : giop_test::ScriptedLink {
    _Nembro_Object target = giop_test::referenceThrough(profile, true);

    Connection() { target._binding()->set_client(client); }
    // Drops the target's hold on its binding while the client, profile and point of the base
    // struct are still in place.
    ~Connection() { target = _Nembro_Object(); }
};

// The caller's side of one call: a result and one out argument.
struct Call {
    uint32_t result = 0;
    uint32_t out = 0;
    _QVL_FixedArgList<1> args{_QVL_Mapping::instance()};
    _Nembro_CallInfo info;

    Call()
    {
        // Both values borrow the addresses of this object's members, so a decoded reply lands
        // directly in out and result. The Call must stay where it is and outlive the request. The
        // result comes first in a reply body: {7, 8} gives result 7 and out 8.
        args.arg_at(0).set("out", qv::ArgOut, _Nembro_Value::fromULong(&out), qv::storage::Borrow);
        args.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromULong(&result), qv::storage::Borrow);
    }
    // The client's invoke, as the request layer hands it over.
    int on(GIOP_Transport::Client& client, const _Nembro_Object& target, const char* operation = "Get")
    {
        _Nembro_Request request(target, _Nembro_String(operation), &args, &info);
        return client.invoke(request);
    }
    // Gives the minor of the system exception left by the call, which the tests compare with the
    // kind constants. It is -1 both when no exception was left and when the one left is not a
    // system exception.
    int32_t exceptionKind() const
    {
        const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(info.exception());
        return s != nullptr ? s->minor() : -1;
    }
};

Bytes ulongs(std::initializer_list<uint32_t> values)
{
    giop_test::FakeSender out(256);
    for (uint32_t v : values) out.write_ulong(v);
    // The octets are flushed before sent() is read, so that nothing is still held back in the
    // stream's buffer.
    out.flush();
    return out.sent();
}

// A repository id followed by the members of a system exception.
Bytes exceptionBody(const char* id, uint32_t minor, uint32_t completed)
{
    giop_test::FakeSender out(256);
    _Nembro_String text(id);
    out.write(text);
    out.write_ulong(minor);
    out.write_ulong(completed);
    out.flush();
    return out.sent();
}

// The body of a LOCATION_FORWARD: a reference through one profile of a tag
// no factory knows.
Bytes forwardBody()
{
    giop_test::FakeSender out(256);
    _Nembro_String id("IDL:Test:1.0");
    out.write(id);
    // One profile follows: its tag, then its data as an octet sequence.
    out.write_ulong(1);
    out.write_ulong(0x4242);
    _IOP_OctetSeq(_Nembro_String("elsewhere")).marshal(out);
    out.flush();
    return out.sent();
}

// A transport that binds every reference to one scripted connection.
class ForwardTransport : public _Nembro_Transport_Info {
public:
    explicit ForwardTransport(ScriptedProfile* profile) : profile_(profile) {}
    int bind(_IOP_Profile& out, const _Nembro_Object&, _Nembro_CallInfo&) override
    {
        // The reference to bind is ignored, so even one with the unknown tag from forwardBody ends
        // on the chosen connection.
        out = _IOP_Profile(profile_);
        return 1;
    }
    _Nembro_String protocol_name() const override { return _Nembro_String("FWD1.0"); }
    _Nembro_Transport_RPC_Server* server() override { return nullptr; }
    void reset(const _Nembro_Object&) override {}

private:
    ScriptedProfile* profile_;
};

class GiopClientTest : public ::testing::Test {
protected:
    void SetUp() override { InitSystemExceptionIds(0); }
};

TEST_F(GiopClientTest, RequestIdsStartAtZeroAndAdvanceAcrossOnewayAndTwoWayCalls)
{
    Connection c;
    // This reply can be fed before anything is sent because ids are predictable: the oneway call
    // takes id 0 and reads nothing, so the reply waits for the two-way call with id 1.
    c.point->feed(replyMessage(1, 0, ulongs({7, 8})));
    Call oneway;
    oneway.info.callDuration()->oneway = 1;
    EXPECT_EQ(oneway.on(*c.client, c.target, "ab"), 1);
    Call twoWay;
    EXPECT_EQ(twoWay.on(*c.client, c.target), 1);
    // The info still carries the oneway flag from above, so this third request needs no reply.
    EXPECT_EQ(oneway.on(*c.client, c.target), 1);

    std::vector<Bytes> sent = c.point->sent();
    ASSERT_EQ(sent.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(giop_test::sentRequestId(sent[i]), i);
    // The oneway Request expects no response and carries the key and the name.
    const Bytes first = {
        'G', 'I', 'O', 'P', 1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF,
        0, 0, 0, 0,                       // no service contexts
        0, 0, 0, 0,                       // request id 0
        0, 0, 0, 0,                       // no response expected, padding
        3, 0, 0, 0, 'k', 'e', 'y', 0,     // object key, padding
        2, 0, 0, 0, 'a', 'b', 0, 0,       // operation
        0, 0, 0, 0,                       // empty principal
    };
    // Octet 6 is the byte order, 1 for little-endian, and octet 7 the message type, 0 for a
    // Request. The four 0xFF octets stand in the size field of a message whose length is not given
    // up front.
    EXPECT_EQ(sent[0], first);
    // Octet 20 follows the 12 octets of message header, four for the empty context list and four
    // for the request id.
    EXPECT_EQ(sent[1][20], 1);  // the two-way call expects a response
    EXPECT_EQ(twoWay.result, 7u);
    EXPECT_EQ(twoWay.out, 8u);
}

TEST_F(GiopClientTest, OnewayPauseKeepsTheNextSenderWaitingForItsSecond)
{
    Connection c;
    c.point->respond = [](uint32_t id) { return replyMessage(id, 0, ulongs({1, 2})); };
    std::chrono::steady_clock::time_point onewaySent, twoWayStarted;
    std::thread oneway([&] {
        Call call;
        call.info.callDuration()->oneway = 1;
        call.on(*c.client, c.target);
    });
    // The second call may start only once the oneway request is out; otherwise it could send first
    // and meet no pause.
    ASSERT_TRUE(c.point->waitForSent(1));
    onewaySent = std::chrono::steady_clock::now();
    Call second;
    EXPECT_EQ(second.on(*c.client, c.target), 1);
    // Taken after the two-way call has returned, so the measured span covers its wait to send as
    // well as its reply.
    twoWayStarted = std::chrono::steady_clock::now();
    oneway.join();
    // The start was noted a little after the oneway send, when part of the second had already gone
    // by, so the bound leaves 100 ms of slack.
    EXPECT_GE(twoWayStarted - onewaySent, std::chrono::milliseconds(900));
    EXPECT_EQ(c.point->sent().size(), 2u);
}

TEST_F(GiopClientTest, ReplyStatusDecidesResultAndCallInfo)
{
    struct Case {
        const char* name;
        uint32_t status;
        Bytes body;
        int result;
        int32_t kind;  // system exception left, -1 none
    };
    // A result of 1 does not mean that the operation succeeded: replies carrying a user or system
    // exception return 1 too, with the exception left in the info. The "unreadable result" body
    // holds one ulong, enough for the result but not for the out argument, so the call returns 0
    // with Marshaling.
    const Case cases[] = {
        {"no exception", 0, ulongs({7, 8}), 1, -1},
        {"unreadable result", 0, ulongs({7}), 0, _Nembro_SystemException::Marshaling},
        {"user exception nobody knows", 1, exceptionBody("IDL:Test/Nobody:1.0", 0, 0), 1, _Nembro_SystemException::Unknown},
        {"system exception", 2, exceptionBody("IDL:CORBA/NoPermission:1.0", 11, 1), 1, _Nembro_SystemException::NoPermission},
        {"system exception cut short", 2, exceptionBody("IDL:CORBA/NoPermission:1.0", 11, 1), 1, _Nembro_SystemException::Marshaling},
        {"unreadable forward", 3, ulongs({1}), 0, _Nembro_SystemException::Unknown},
        {"unknown status", 5, {}, 0, _Nembro_SystemException::Marshaling},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        Call call;
        // An exception left from earlier use must not survive the call. The first case expects it
        // cleared, and the others expect it replaced by their own kind.
        _Nembro_SystemException stale(_Nembro_SystemException::BadOperation);
        call.info.setException(&stale, qv::storage::Copy);
        const bool cutShort = std::string(k.name) == "system exception cut short";
        c.point->respond = [&](uint32_t id) {
            Bytes reply = replyMessage(id, k.status, k.body);
            // The last four octets are the completion status, so the id and the minor still arrive
            // but the exception cannot be read whole.
            if (cutShort) reply.resize(reply.size() - 4);
            return reply;
        };
        // A body shorter than the client wants would otherwise keep its read waiting for more
        // octets; this makes the read fail instead.
        c.point->runDry(false);
        int result = call.on(*c.client, c.target);
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(call.exceptionKind(), k.kind);
        if (k.kind == -1) {
            EXPECT_EQ(call.info.exception(), nullptr);
            EXPECT_EQ(call.result, 7u);
        }
    }
}


TEST_F(GiopClientTest, ForwardReissuesTheCallToTheNamedReferenceOnTheCallersThread)
{
    Connection first, second;
    // The reference named in the forward is bound through this transport, which is why the
    // reissued call reaches the second connection.
    ForwardTransport transport(second.profile);
    ASSERT_EQ(registerTransport(&transport), 1);
    first.point->respond = [](uint32_t id) { return replyMessage(id, 3, forwardBody()); };
    std::thread::id answeredOn;
    second.point->respond = [&](uint32_t id) {
        // Notes which thread runs the second connection's script. It must be the test's own, which
        // shows that the reissue is not handed to another thread.
        answeredOn = std::this_thread::get_id();
        return replyMessage(id, 0, ulongs({5, 6}));
    };
    Call call;
    EXPECT_EQ(call.on(*first.client, first.target), 1);
    EXPECT_EQ(call.info.exception(), nullptr);
    EXPECT_EQ(call.result, 5u);
    EXPECT_EQ(second.point->sent().size(), 1u);
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    // The registry was given the address of a local, so it has to be taken out before the test
    // returns.
    unregisterTransport(&transport);
}

TEST_F(GiopClientTest, ForwardLoopEndsWithTransientAfterEightForwards)
{
    Connection c;
    // Binding leads back to the same connection, which answers each request with another forward,
    // so only the client's limit ends the loop.
    ForwardTransport transport(c.profile);
    ASSERT_EQ(registerTransport(&transport), 1);
    c.point->respond = [](uint32_t id) { return replyMessage(id, 3, forwardBody()); };
    Call call;
    _QVL_Environment env;  // re-bind allowed: the loop must still not multiply
    _Nembro_Request request(c.target, _Nembro_String("Get"), &call.args, &env.callInfo());
    EXPECT_EQ(request.invoke(), 0);
    const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->minor(), _Nembro_SystemException::Transient);
    // The first send plus eight reissues make nine. If the request layer bound again after the
    // Transient and repeated the call, the count would be higher.
    EXPECT_EQ(c.point->sent().size(), 9u);
    unregisterTransport(&transport);
}

TEST_F(GiopClientTest, MessagesBeforeTheCallersOwnReplyAreReadPast)
{
    struct Case {
        const char* name;
        Bytes before;
    };
    const Case cases[] = {
        {"reply for an id nobody waits for", replyMessage(999, 0, ulongs({1, 2, 3}))},
        {"close connection", giop_test::otherMessage(GIOP::CloseConnection, 0)},
        {"message of a later type with a body", giop_test::otherMessage(9, 6)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        c.point->respond = [&](uint32_t id) {
            // The foreign message and the caller's own reply arrive back to back, so the client
            // must consume exactly the first one, body included, to find the start of the second.
            Bytes both = k.before;
            Bytes own = replyMessage(id, 0, ulongs({4, 5}));
            both.insert(both.end(), own.begin(), own.end());
            return both;
        };
        Call call;
        EXPECT_EQ(call.on(*c.client, c.target), 1);
        EXPECT_EQ(call.result, 4u);
        EXPECT_EQ(c.point->unread(), 0u);
        // Even a CloseConnection message read on the way to the reply leaves the client alive.
        EXPECT_EQ(c.client->alive(), 1);
    }
}

TEST_F(GiopClientTest, RepliesArrivingOutOfOrderReachTheirOwnCallers)
{
    Connection c;
    Call a, b;
    int resultA = -1, resultB = -1;
    std::thread first([&] { resultA = a.on(*c.client, c.target); });
    // Waiting for each send before going on fixes the order: sent[0] belongs to a and sent[1] to
    // b.
    ASSERT_TRUE(c.point->waitForSent(1));
    std::thread second([&] { resultB = b.on(*c.client, c.target); });
    ASSERT_TRUE(c.point->waitForSent(2));
    std::vector<Bytes> sent = c.point->sent();
    uint32_t idA = giop_test::sentRequestId(sent[0]), idB = giop_test::sentRequestId(sent[1]);
    // The reply for b goes first, so if a's thread is the one reading, it has to pass that reply
    // on and read further for its own.
    Bytes replies = replyMessage(idB, 0, ulongs({20, 21}));
    Bytes replyA = replyMessage(idA, 0, ulongs({10, 11}));
    replies.insert(replies.end(), replyA.begin(), replyA.end());
    c.point->feed(replies);
    first.join();
    second.join();
    EXPECT_EQ(resultA, 1);
    EXPECT_EQ(resultB, 1);
    EXPECT_EQ(a.result, 10u);
    EXPECT_EQ(b.result, 20u);
    // Two callers wait at the same time, yet their reads must take turns, since two readers on one
    // stream would split a message between them.
    EXPECT_EQ(c.point->mostReadersAtOnce(), 1);
}

TEST_F(GiopClientTest, ShutdownFailsEveryPendingCallWithMarshalingAndLaterCallsAtOnce)
{
    Connection c;
    Call a, b;
    int resultA = -1, resultB = -1;
    std::thread first([&] { resultA = a.on(*c.client, c.target); });
    ASSERT_TRUE(c.point->waitForSent(1));
    std::thread second([&] { resultB = b.on(*c.client, c.target); });
    ASSERT_TRUE(c.point->waitForSent(2));
    // Shutdown comes before the read is ended. In the reverse order the reader would see a dropped
    // connection, for which the failure table below expects CommunicationFailure rather than
    // Marshaling.
    c.client->shutdown();
    c.point->runDry(false);  // the reader's read returns when the connection goes
    first.join();
    second.join();
    EXPECT_EQ(resultA, 0);
    EXPECT_EQ(resultB, 0);
    EXPECT_EQ(a.exceptionKind(), _Nembro_SystemException::Marshaling);
    EXPECT_EQ(b.exceptionKind(), _Nembro_SystemException::Marshaling);

    Call later;
    EXPECT_EQ(later.on(*c.client, c.target), 0);
    EXPECT_EQ(later.exceptionKind(), _Nembro_SystemException::CommunicationFailure);
    // The count is still two, so the later call was refused before any of it was sent.
    EXPECT_EQ(c.point->sent().size(), 2u);
}

TEST_F(GiopClientTest, FailuresOnTheConnectionShutTheClientDown)
{
    struct Case {
        const char* name;
        void (*script)(ScriptedPoint&);
        int32_t kind;
        int32_t unsent;  // the call may go again: nothing of it left
    };
    // Only the failed send leaves unsent at 1. In the other cases the request had already gone
    // out, and sending it again could make the target run it twice.
    const Case cases[] = {
        {"connection drops after the send", [](ScriptedPoint& p) { p.runDry(false); },
         _Nembro_SystemException::CommunicationFailure, 0},
        {"reply wait runs out in the middle of a message",
         [](ScriptedPoint& p) {
             p.respond = [](uint32_t id) {
                 // Half a message leaves the stream at a point from which the next message cannot
                 // be found, so the client shuts down. A wait that runs out between messages does
                 // no such harm, as a later test shows.
                 Bytes cut = replyMessage(id, 0, ulongs({1, 2}));
                 cut.resize(cut.size() / 2);
                 return cut;
             };
             p.runDry(true);
         },
         _Nembro_SystemException::CommunicationFailure, 0},
        {"send fails before any octet", [](ScriptedPoint& p) { p.failSends(1); }, _Nembro_SystemException::Marshaling, 1},
        {"peer sends a Request",
         [](ScriptedPoint& p) {
             p.respond = [](uint32_t) { return giop_test::otherMessage(GIOP::Request, 0); };
         },
         _Nembro_SystemException::CommunicationFailure, 0},
        {"streamed message that cannot be skipped",
         [](ScriptedPoint& p) {
             p.respond = [](uint32_t) {
                 Bytes m = giop_test::otherMessage(GIOP::CloseConnection, 0);
                 // Octets 8 to 11 hold the message size. All ones mean that no length is given, so
                 // a reader that does not decode the body cannot tell where it ends.
                 std::fill(m.begin() + 8, m.begin() + 12, 0xFF);
                 return m;
             };
         },
         _Nembro_SystemException::CommunicationFailure, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        k.script(*c.point);
        Call call;
        // Built here rather than through Call::on because unsent() is read from the request after
        // the call.
        _Nembro_Request request(c.target, _Nembro_String("Get"), &call.args, &call.info);
        EXPECT_EQ(c.client->invoke(request), 0);
        EXPECT_EQ(call.exceptionKind(), k.kind);
        EXPECT_EQ(request.unsent(), k.unsent);
        EXPECT_EQ(c.client->alive(), 0);
    }
}

TEST_F(GiopClientTest, ARequestThatFailsToGoOutIsAbandonedAndOneThatWentIsNot)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "send fails" : "send succeeds");
        Connection c;
        if (failing) c.point->failSends(1);
        // The same reply script serves both runs, so the failed send alone accounts for the
        // different results.
        c.point->respond = [](uint32_t id) { return replyMessage(id, 0, ulongs({1, 2})); };
        Call call;
        EXPECT_EQ(call.on(*c.client, c.target), failing ? 0 : 1);
        EXPECT_EQ(c.point->abandonedSends(), failing ? 1 : 0);
    }
}

TEST_F(GiopClientTest, AReplyWaitThatRunsOutBeforeAnyOctetFailsOnlyItsCall)
{
    Connection c;
    // True makes the wait for a reply run out, whereas false stands for a connection that has
    // gone.
    c.point->runDry(true);
    Call late;
    _Nembro_Request first(c.target, _Nembro_String("Get"), &late.args, &late.info);
    EXPECT_EQ(c.client->invoke(first), 0);
    EXPECT_EQ(late.exceptionKind(), _Nembro_SystemException::CommunicationFailure);
    // The request did leave, so it must not be reported as free to go again, even though no answer
    // came.
    EXPECT_EQ(first.unsent(), 0);
    EXPECT_EQ(c.client->alive(), 1);

    // The late reply comes ahead of the next call's own: it is skipped, and
    // the next call on the same connection gets its answer.
    const uint32_t lateId = giop_test::sentRequestId(c.point->sent().at(0));
    // Fed before the next call sends, so this reply is the first thing that call reads. Its id
    // belongs to the finished call and matches no waiting caller.
    c.point->feed(replyMessage(lateId, 0, ulongs({7, 7})));
    c.point->respond = [](uint32_t id) { return replyMessage(id, 0, ulongs({1, 2})); };
    Call next;
    EXPECT_EQ(next.on(*c.client, c.target), 1);
    EXPECT_EQ(next.result, 1u);
    EXPECT_EQ(next.out, 2u);
    EXPECT_EQ(late.result, 0u) << "the late reply reached nobody";
    EXPECT_EQ(c.client->alive(), 1);
}

TEST_F(GiopClientTest, QueryInterfaceAnswersFalseWithoutSending)
{
    Connection c;
    // Starts at 1, so the 0 checked below must have been written by the client.
    int32_t answer = 1;
    _QVL_FixedArgList<0> args{_QVL_Mapping::instance()};
    args.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromBoolean(&answer), qv::storage::Borrow);
    _Nembro_CallInfo info;
    _Nembro_Request request(c.target, _Nembro_String("_query_interface"), &args, &info);
    EXPECT_EQ(c.client->invoke(request), 1);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(c.point->sent().empty());
}

TEST_F(GiopClientTest, StringToObjectBindsTheParsedRecordOrLeavesNilAndInvalidObjRef)
{
    // Builds the text form by hand: type id, one profile with its tag and data, all in an
    // encapsulation that is then written as hex digits after the "IOR:" prefix.
    _IOP_EncapsOutStream encaps(256);
    _Nembro_String id("IDL:Test:1.0");
    encaps.write(id);
    encaps.write_ulong(1);
    encaps.write_ulong(0x4242);
    _IOP_OctetSeq(_Nembro_String("text")).marshal(encaps);
    _Nembro_String text = _Nembro_String("IOR:") + encaps.to_octet_seq().to_hex();

    _QVL_Environment env;
    _QVL_Object ref;
    EXPECT_EQ(&string_to_object(ref, text, env), &ref);
    ASSERT_EQ(ref._is_nil(), 0);
    EXPECT_EQ(ref._binding()->_ref_count(), 1);
    EXPECT_EQ(env.exception(), nullptr);

    // The reference still holds the binding from the first parse, so the nil checked next shows
    // that a failed parse clears it. The letters zz are not hex digits.
    string_to_object(ref, _Nembro_String("IOR:zz"), env);
    EXPECT_EQ(ref._is_nil(), 1);
    const _Nembro_SystemException* s = _Nembro_SystemException::_narrowException(env.exception());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->minor(), _Nembro_SystemException::InvalidObjRef);
}

}  // namespace
