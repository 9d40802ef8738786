/*
 * Checks what a GIOP dispatch frame sends back for a request, and when it sends nothing. The frame
 * takes an output stream from a recording listening point, writes its reply and releases the
 * stream, at which moment the octets are flushed and gathered. The tests hold their own reference
 * on the point, so the gathered octets can be examined after the frame has gone out of scope.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "broker/core/arg_list.h"
#include "broker/core/mapping.h"
#include "broker/core/qvl_env.h"
#include "broker/core/system_exception.h"
#include "broker/transport/giop_dispatch_frame.h"
#include "broker/transport/giop_message_header.h"
#include "giop_fake_connection.h"

namespace {

using giop_test::Bytes;

// A listening point whose output streams record what they send.
class RecordingPoint : public _Nembro_Transport_ListeningPoint {
public:
    void release_instream(GIOP_Transport::InStream*) override {}
    GIOP_Transport::InStream* get_instream() override { return nullptr; }
    GIOP_Transport::OutStream* get_outstream() override
    {
        lock();
        // The point keeps ownership, so release_outstream does not delete the stream; the next
        // call here destroys it. The lock taken above is given back in release_outstream, so the
        // two calls must be paired.
        sender = std::make_unique<giop_test::FakeSender>(64);
        return sender.get();
    }
    void release_outstream(GIOP_Transport::OutStream* out) override
    {
        // Must come before the copy, because the last partly filled buffer reaches sends only
        // through the flush.
        out->flush();
        for (const Bytes& s : sender->sends) sent.insert(sent.end(), s.begin(), s.end());
        unlock();
    }
    std::unique_ptr<giop_test::FakeSender> sender;
    Bytes sent;
};

class TestFrame : public _GIOP_DispatchFrame {
public:
    using _GIOP_DispatchFrame::_GIOP_DispatchFrame;
    int read_target() override { return 1; }
};

uint32_t ulongAt(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);  // the frame writes this host's order
    return v;
}

GIOP::RequestHeader header(uint32_t id, int32_t responseExpected)
{
    GIOP::RequestHeader h;
    h.requestId = id;
    h.responseExpected = responseExpected;
    return h;
}

TEST(DispatchFrame, NoResponseExpectedSendsNothing)
{
    InitSystemExceptionIds(0);
    auto* point = new RecordingPoint;
    point->_add_ref();
    {
        TestFrame frame(point, header(5, 0));
        _QVL_EmptyArgList args(_QVL_Mapping::instance());
        // When no response is expected, a normal reply counts as done and returns 1, whereas an
        // exception returns 0 because it was not delivered. Neither puts an octet on the wire.
        EXPECT_EQ(frame.send_reply(args), 1);
        _Nembro_SystemException unknown(_Nembro_SystemException::Unknown);
        EXPECT_EQ(frame.send_exception(unknown), 0);
    }
    EXPECT_TRUE(point->sent.empty());
    point->_release();
}

TEST(DispatchFrame, ExceptionReplyCarriesItsBodyLengthAsMessageSize)
{
    InitSystemExceptionIds(0);
    auto* point = new RecordingPoint;
    point->_add_ref();
    {
        TestFrame frame(point, header(0x01020304, 1));
        _Nembro_SystemException transient(_Nembro_SystemException::Transient);
        ASSERT_EQ(frame.send_exception(transient), 1);
    }
    const Bytes& m = point->sent;
    ASSERT_GE(m.size(), 12u);
    EXPECT_EQ(std::memcmp(m.data(), "GIOP\x01\x00", 6), 0);
    EXPECT_EQ(m[7], GIOP::Reply);
    // The size field leaves out the twelve header octets and holds the real length, not the
    // streamed marker.
    EXPECT_EQ(ulongAt(m, 8), m.size() - 12);
    EXPECT_EQ(ulongAt(m, 12), 0u);           // no service contexts
    EXPECT_EQ(ulongAt(m, 16), 0x01020304u);  // request id
    EXPECT_EQ(ulongAt(m, 20), 2u);           // system exception
    const _Nembro_String id = _Nembro_SystemException::repositoryIdOf(_Nembro_SystemException::Transient);
    // The length counts the characters of the id without a terminating NUL; they start right
    // behind it, at 28.
    ASSERT_EQ(ulongAt(m, 24), id.length());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 28), id.length()), id.c_str());
    point->_release();
}

TEST(DispatchFrame, ReplyWithAHeldExceptionSendsTheException)
{
    InitSystemExceptionIds(0);
    auto* point = new RecordingPoint;
    point->_add_ref();
    {
        TestFrame frame(point, header(9, 1));
        _Nembro_SystemException unknown(_Nembro_SystemException::Unknown);
        // The exception is held in the call info and not passed to send_reply, which must notice
        // it and send status 2 in place of the results.
        frame.call_info().setException(&unknown, 0);
        _QVL_EmptyArgList args(_QVL_Mapping::instance());
        ASSERT_EQ(frame.send_reply(args), 1);
    }
    // The status occupies octets 20 to 23, so 24 must be there before it is read.
    ASSERT_GE(point->sent.size(), 24u);
    EXPECT_EQ(ulongAt(point->sent, 20), 2u);
    point->_release();
}

TEST(DispatchFrame, ArgumentsNeedAnInputStreamAndAreSignalledOnce)
{
    auto* point = new RecordingPoint;
    point->_add_ref();
    {
        TestFrame frame(point, header(1, 1));
        _QVL_EmptyArgList args(_QVL_Mapping::instance());
        EXPECT_EQ(frame.read_args(args), 0);
        // An empty connection is enough, since an empty argument list takes no octets; what
        // changes the result from 0 to 1 is having a stream at all.
        giop_test::FakeConnection in(64, {});
        frame.set_instream(&in);
        EXPECT_EQ(frame.read_args(args), 1);
        // Runs before wait_args on the same thread, as no other thread here could set the flag.
        frame.args_done();
        frame.wait_args();  // returns at once: the flag is set
    }
    point->_release();
}

} // namespace
