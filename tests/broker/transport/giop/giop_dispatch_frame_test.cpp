/*
 * Runs dispatch frames against a listening point that records their output, and checks the replies
 * octet by octet. A frame is built from the point and a request header, may be given a target
 * through name_target, and is then run or told to send directly. The point gathers the octets when
 * a frame releases its output stream, and the tests look at them after the frame has ended. The
 * servant test also follows a request through prepare, dispatch and reply.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "broker/core/arg_list.h"
#include "broker/core/mapping.h"
#include "broker/core/nembro_servant.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/system_exception.h"
#include "broker/transport/framework/active_servant_table.h"
#include "broker/transport/framework/server_request.h"
#include "broker/transport/giop/giop_dispatch_frame.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/startup/orb_instance_id.h"
#include "tests/broker/transport/giop/giop_fake_connection.h"

namespace {

using giop_test::Bytes;

// A listening point whose output streams record what they send.
class RecordingPoint : public _Nembro_Transport_ListeningPoint {
public:
    void release_instream(GIOP_Transport::InStream*) override {}
    GIOP_Transport::InStream* get_instream() override { return nullptr; }
    GIOP_Transport::OutStream* get_outstream() override
    {
        // The lock taken here is given back in release_outstream, so each get needs one release.
        // The returned stream lasts until the next get replaces it.
        lock();
        sender = std::make_unique<giop_test::FakeSender>(64);
        return sender.get();
    }
    void release_outstream(GIOP_Transport::OutStream* out) override
    {
        // Flushing first moves the buffered rest into sends. A message longer than the 64-octet
        // buffer may be spread over several sends, which are joined here in order.
        out->flush();
        for (const Bytes& s : sender->sends) sent.insert(sent.end(), s.begin(), s.end());
        unlock();
    }
    TransportKind transport_kind() const override { return Tcp; }
    std::unique_ptr<giop_test::FakeSender> sender;
    Bytes sent;
};

// A frame whose object key names `objectId` of `instanceId`.
class TestFrame : public _GIOP_DispatchFrame {
public:
    using _GIOP_DispatchFrame::_GIOP_DispatchFrame;
    // Reports success without reading, because the target is supplied by name_target and not by an
    // input stream.
    int read_target() override { return 1; }
    void name_target(const char* objectId, const _Nembro_String& instanceId, _Nembro_ArgList* args)
    {
        objectId_ = _Nembro_String(objectId);
        instanceId_ = instanceId;
        operation_ = _Nembro_String("GetStatus");
        // The three names must be set before this line, since the request is built from them. A
        // servant registered under the object id is already prepared by the time name_target
        // returns.
        set_request(new ServerRequest(*this, objectId_, instanceId_, operation_, args, call_info()));
    }
};

class ScriptedServant : public _Nembro_Servant {
public:
    _Nembro_String type_id() const override { return _Nembro_String("IDL:Scan:1.0"); }
    _Nembro_ServantBinding* prepare(ServerRequest& request) override
    {
        ++prepared;
        seenType = request.type_id();
        return nullptr;
    }
    void dispatch(ServerRequest& request) override
    {
        ++dispatched;
        seenOperation = request.operation();
    }
    int prepared = 0, dispatched = 0;
    _Nembro_String seenType, seenOperation;
};

// Copies the octets instead of casting the pointer, so the offset need not be aligned. The caller
// must make sure that four octets exist at that offset.
uint32_t ulongAt(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);  // the frame writes this host's order
    return v;
}

// One recording listening point per test, held for the test's length.
class DispatchFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSystemExceptionIds(0);
        point = new RecordingPoint;
        // The count starts at zero. This reference keeps the point, and with it the recorded
        // octets, alive after the frame has ended.
        point->_add_ref();
    }
    void TearDown() override { point->_release(); }
    RecordingPoint* point = nullptr;
};

GIOP::RequestHeader header(uint32_t id, int32_t responseExpected)
{
    GIOP::RequestHeader h;
    h.requestId = id;
    h.responseExpected = responseExpected;
    return h;
}

TEST_F(DispatchFrameTest, NoResponseExpectedSendsNothing)
{
    {
        TestFrame frame(point, header(5, 0));
        _QVL_EmptyArgList args(_QVL_Mapping::instance());
        // With no response expected, a reply counts as done and returns 1, while an exception
        // returns 0 because it could not be delivered.
        EXPECT_EQ(frame.send_reply(args), 1);
        _Nembro_SystemException unknown(_Nembro_SystemException::Unknown);
        EXPECT_EQ(frame.send_exception(unknown), 0);
    }
    EXPECT_TRUE(point->sent.empty());
}

TEST_F(DispatchFrameTest, ExceptionReplyCarriesItsBodyLengthAsMessageSize)
{
    {
        // Four different octets in the id would show up any that were swapped or misplaced.
        TestFrame frame(point, header(0x01020304, 1));
        _Nembro_SystemException transient(_Nembro_SystemException::Transient);
        ASSERT_EQ(frame.send_exception(transient), 1);
    }
    const Bytes& m = point->sent;
    ASSERT_GE(m.size(), 12u);
    EXPECT_EQ(std::memcmp(m.data(), "GIOP\x01\x00", 6), 0);
    EXPECT_EQ(m[7], GIOP::Reply);
    // The size leaves out the 12-octet header. An exception reply states its real length, unlike
    // the streamed reply of a served call further down.
    EXPECT_EQ(ulongAt(m, 8), m.size() - 12);
    EXPECT_EQ(ulongAt(m, 12), 0u);           // no service contexts
    EXPECT_EQ(ulongAt(m, 16), 0x01020304u);  // request id
    EXPECT_EQ(ulongAt(m, 20), 2u);           // system exception
    const _Nembro_String id = _Nembro_SystemException::repositoryIdOf(_Nembro_SystemException::Transient);
    // The count covers the characters alone, without a terminating zero; the next check compares
    // exactly that many octets with the id.
    ASSERT_EQ(ulongAt(m, 24), id.length());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 28), id.length()), id.c_str());
}

TEST_F(DispatchFrameTest, ReplyWithAHeldExceptionSendsTheException)
{
    {
        TestFrame frame(point, header(9, 1));
        _Nembro_SystemException unknown(_Nembro_SystemException::Unknown);
        // The exception is placed in the frame's call info beforehand, which turns the following
        // send_reply into a reply of status 2 instead of 0.
        frame.call_info().setException(&unknown, qv::storage::Copy);
        _QVL_EmptyArgList args(_QVL_Mapping::instance());
        ASSERT_EQ(frame.send_reply(args), 1);
    }
    ASSERT_GE(point->sent.size(), 24u);
    EXPECT_EQ(ulongAt(point->sent, 20), 2u);
}

TEST_F(DispatchFrameTest, ARequestForNoServantIsAnsweredUnknownCompletedNo)
{
    // Lives on the heap because its last _release ends it. No target is named, so there is no
    // request to dispatch and the frame answers by itself.
    auto* frame = new TestFrame(point, header(3, 1));
    frame->run();
    // Returns only once the arguments are signalled, so run must have done that even though none
    // were read.
    frame->wait_args();
    frame->_release();
    const Bytes& m = point->sent;
    ASSERT_GE(m.size(), 32u);
    const _Nembro_String id = _Nembro_SystemException::repositoryIdOf(_Nembro_SystemException::Unknown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 28), id.length()), id.c_str());
    // The exception body ends with two ulongs, so counting back from the end finds the minor and
    // the completion status whatever the length of the id.
    EXPECT_EQ(ulongAt(m, m.size() - 8), static_cast<uint32_t>(_Nembro_SystemException::Unknown));
    EXPECT_EQ(ulongAt(m, m.size() - 4), static_cast<uint32_t>(_Nembro_CompletionStatus::NO));
}

TEST_F(DispatchFrameTest, ServerRequestATargetOfAnotherInstanceIsAnsweredInvalidObjRef)
{
    auto* frame = new TestFrame(point, header(4, 1));
    _QVL_EmptyArgList args(_QVL_Mapping::instance());
    // The instance id differs from the one this process reports, so the target is refused.
    frame->name_target("obj", _Nembro_String("another-instance"), &args);
    frame->run();
    frame->_release();
    const Bytes& m = point->sent;
    ASSERT_GE(m.size(), 28u);
    EXPECT_EQ(ulongAt(m, 20), 2u);
    const _Nembro_String id = _Nembro_SystemException::repositoryIdOf(_Nembro_SystemException::InvalidObjRef);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 28), id.length()), id.c_str());
}

TEST_F(DispatchFrameTest, ServerRequestAServantOfThisProcessIsPreparedDispatchedAndReplied)
{
    ScriptedServant servant;
    // Registered before name_target, because the servant is looked up and prepared there.
    ASSERT_EQ(addActiveServant(_Nembro_String("served"), &servant), 1);
    auto* frame = new TestFrame(point, header(6, 1));
    _QVL_EmptyArgList args(_QVL_Mapping::instance());
    frame->name_target("served", getOrbInstanceId(), &args);
    EXPECT_EQ(servant.prepared, 1);
    // The test never hands a type to the frame, so the type seen in prepare must come from the
    // servant.
    EXPECT_EQ(servant.seenType, _Nembro_String("IDL:Scan:1.0"));
    frame->run();
    frame->_release();
    EXPECT_EQ(servant.dispatched, 1);
    EXPECT_EQ(servant.seenOperation, _Nembro_String("GetStatus"));
    const Bytes& m = point->sent;
    ASSERT_GE(m.size(), 24u);
    // A normal reply goes out as a streamed message, with the marker in place of a length.
    EXPECT_EQ(ulongAt(m, 8), GIOP::kStreamedMessageSize);
    EXPECT_EQ(ulongAt(m, 16), 6u);
    EXPECT_EQ(ulongAt(m, 20), 0u);  // no exception
    // The request's use of the binding ended with it.
    for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(servant.binding()->usage(slot), 0);
    EXPECT_EQ(servant.binding()->_ref_count(), 1);
    // The servant is a local, so its entry in the table must go before the test returns.
    removeActiveServant(_Nembro_String("served"));
}

TEST_F(DispatchFrameTest, ArgumentsNeedAnInputStreamAndAreSignalledOnce)
{
    {
        TestFrame frame(point, header(1, 1));
        _QVL_EmptyArgList args(_QVL_Mapping::instance());
        EXPECT_EQ(frame.read_args(args), 0);
        // An empty connection is enough: the argument list is empty too, so no octets are needed
        // for the read to succeed.
        giop_test::FakeConnection in(64, {});
        frame.set_instream(&in);
        EXPECT_EQ(frame.read_args(args), 1);
        frame.args_done();
        frame.wait_args();  // returns at once: the flag is set
    }
}

} // namespace
