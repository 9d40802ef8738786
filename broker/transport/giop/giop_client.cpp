#include "broker/transport/giop/giop_client.h"

#include <algorithm>

#include "broker/core/arg_list.h"
#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/nembro_request.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_object.h"
#include "broker/core/request_binding.h"
#include "broker/core/system_exception.h"
#include "broker/transport/cdr/conversion_stream.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/giop/giop_client_request.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_reply_header.h"
#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/giop/stringified_reference.h"
#include "broker/transport/os/os_thread.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/transport_limits.h"

namespace GIOP_Transport {

namespace {

int fail(_Nembro_CallInfo& info, int32_t kind)
{
    _Nembro_SystemException exception(kind);
    info.setException(&exception, qv::storage::Copy);
    return 0;
}

const _Nembro_String& queryInterfaceName()
{
    static const _Nembro_String name("_query_interface");
    return name;
}

// Sets a boolean result to false through the broker's own value assignment.
void setFalseResult(_Nembro_ArgList* arguments)
{
    if (arguments == nullptr) return;
    _Nembro_ConversionStream pipe(arguments->mapping());
    if (pipe.output().write_boolean(0) != 0) arguments->result()._unmarshal(pipe);
}

// Forwards followed by the calls now running on this thread.
thread_local int32_t forwardDepth = 0;

// Issues the caller's operation again, on this thread, to the reference a
// LOCATION_FORWARD named; its outcome is the call's.
int followForward(const GIOP::ClientRequest& request, _Nembro_Request& caller)
{
    if (forwardDepth >= kMaxLocationForwards) return fail(request.callInfo(), _Nembro_SystemException::Transient);
    ++forwardDepth;
    // The forwarded request makes its own one attempt more where it never
    // left; the caller's request did reach its device, which answered.
    _Nembro_Request again(request.forward(), caller.operation(), caller.arguments(), caller.callInfo());
    int result = again.invoke();
    --forwardDepth;
    return result;
}

// Reads and drops the rest of the current message; 0 when its end is not
// known or it cannot be read to it, for then the next message cannot be found.
int skipRest(InStream& in)
{
    if (in.message_end_known() == 0) return 0;
    unsigned char scrap[kMessageSkipChunk];
    while (in.byte_count() < in.message_end()) {
        uint32_t n = std::min<uint32_t>(kMessageSkipChunk, in.message_end() - in.byte_count());
        if (in.read_octets(scrap, n) == 0) return 0;
    }
    return 1;
}

}  // namespace

Client::Client(_Nembro_Transport_ListeningPoint* point) : point_(point)
{
    send_.create();
    pending_.create();
    if (point_ != nullptr) point_->_add_ref();
}

Client::~Client()
{
    if (alive() != 0) shutdown();
    if (point_ != nullptr) {
        point_->forget_client(this);
        point_->_release();
    }
}

int Client::invoke(_Nembro_Request& request)
{
    _Nembro_CallInfo& info = *request.callInfo();
    if (alive() == 0 || point_ == nullptr) {
        // A dead connection: nothing of this request was written.
        request.setUnsent();
        return fail(info, _Nembro_SystemException::CommunicationFailure);
    }
    _Nembro_Object target = request.target();
    if (target._is_nil() != 0) return fail(info, _Nembro_SystemException::InvalidObjRef);
    if (request.operation() == queryInterfaceName()) {
        setFalseResult(request.arguments());
        return 1;
    }
    GIOP::ClientRequest call(request, boundProfileOf(*target._binding()));
    if (info.onewayFlag() != 0) return invokeOneway(call, request);
    int result = invokeTwoWay(call, request);
    if (result != 0 && call.forward()._is_nil() == 0) result = followForward(call, request);
    return result;
}

int Client::invokeOneway(GIOP::ClientRequest& request, _Nembro_Request& caller)
{
    MSD_MutexGuard sending(&send_);
    int result = request.send(*point_, 0);
    if (result == 0 && request.sentNothing()) caller.setUnsent();
    // Still holding the send lock: the device needs the pause before the next
    // request on this connection reaches it.
    qvOSThreadDelay(kOnewayPauseSeconds);
    return result;
}

int Client::invokeTwoWay(GIOP::ClientRequest& request, _Nembro_Request& caller)
{
    {
        MSD_MutexGuard guard(&pending_);
        bool idTaken = false;
        for (const GIOP::ClientRequest* r = pendingHead_; r != nullptr && !idTaken; r = r->next)
            idTaken = r->requestId() == request.requestId();
        // An id still pending after the counter wrapped would take the other
        // caller's reply: such a call fails rather than wait for nobody.
        if (alive() == 0 || idTaken) {
            caller.setUnsent();
            return fail(request.callInfo(), _Nembro_SystemException::CommunicationFailure);
        }
        request.next = pendingHead_;
        pendingHead_ = &request;
    }
    {
        MSD_MutexGuard sending(&send_);
        if (request.send(*point_, 1) == 0) {
            // A failed write leaves the connection unusable; shutting down
            // fails this request too (it is pending) with Marshaling. Only a
            // request of which nothing went may be sent again elsewhere.
            if (request.sentNothing()) caller.setUnsent();
            shutdown();
            return 0;
        }
    }
    awaitReply(request);
    return request.status();
}

void Client::awaitReply(GIOP::ClientRequest& request)
{
    // The whole reply is due within the bound of its send, however many other
    // messages, and however slowly, the device sends meanwhile.
    const InStream::Clock::time_point deadline = InStream::Clock::now() + point_->reply_wait();
    for (;;) {
        const std::lock_guard receiving(receive_);
        if (request.delivered()) return;
        MessageOutcome outcome{};
        if (InStream::Clock::now() < deadline)
            outcome = readMessage(deadline);
        else
            outcome.timedOut = 1;  // waited out while another caller read
        if (outcome.read != 0) continue;
        if (takePending(request)) {
            request.setStatus(0);
            fail(request.callInfo(), _Nembro_SystemException::CommunicationFailure);
        }
        // A wait that ran out before any octet of a message came leaves the
        // connection between messages: only this call fails, and a late
        // reply is skipped as one nobody waits for. A message cut in the
        // middle, or a broken connection, ends the client.
        if (outcome.timedOut == 0 || outcome.began != 0) shutdown();
        return;
    }
}

Client::MessageOutcome Client::readMessage(InStream::Clock::time_point deadline)
{
    MessageOutcome outcome{};
    InStream* in = point_->get_instream();
    if (in == nullptr) return outcome;
    in->set_deadline(deadline);
    outcome.read = readOne(*in);
    outcome.timedOut = in->read_timed_out();
    outcome.began = in->began();
    point_->release_instream(in);
    return outcome;
}

int Client::readOne(InStream& in)
{
    GIOP::MessageHeader header;
    uint32_t size = 0;
    if (header.decode(in) == 0) return 0;
    in.set_byte_order(header.byteOrder);
    if (in.read_ulong(&size) == 0) return 0;
    if (size != GIOP::kStreamedMessageSize && in.set_message_size(size) == 0) return 0;
    switch (header.type) {
    case GIOP::Request:
    case GIOP::CancelRequest:
    case GIOP::LocateRequest:
        // Only a server receives these: the peer is not speaking to a client.
        return 0;
    case GIOP::Reply:
    case GIOP::LocateReply:
        return deliverReply(in);
    default:
        return skipRest(in);
    }
}

int Client::deliverReply(InStream& in)
{
    GIOP::ReplyHeader header;
    if (header.decode(in) == 0) return 0;
    GIOP::ClientRequest* request = takePending(header.requestId);
    if (request == nullptr) return skipRest(in);
    request->processReply(in);
    // A streamed reply ends where its body did.
    return in.message_end_known() != 0 ? skipRest(in) : 1;
}

bool Client::takePending(GIOP::ClientRequest& request)
{
    return takePending(request.requestId()) != nullptr;
}

GIOP::ClientRequest* Client::takePending(uint32_t requestId)
{
    MSD_MutexGuard guard(&pending_);
    for (GIOP::ClientRequest** link = &pendingHead_; *link != nullptr; link = &(*link)->next) {
        GIOP::ClientRequest* found = *link;
        if (found->requestId() != requestId) continue;
        *link = found->next;
        found->next = nullptr;
        return found;
    }
    return nullptr;
}

void Client::shutdown()
{
    // A stopped client is handed to no further reference.
    if (point_ != nullptr) point_->forget_client(this);
    {
        MSD_MutexGuard guard(&pending_);
        if (alive_.exchange(0) == 0) return;
        _Nembro_SystemException marshaling(_Nembro_SystemException::Marshaling);
        while (pendingHead_ != nullptr) {
            GIOP::ClientRequest* request = pendingHead_;
            pendingHead_ = request->next;
            request->next = nullptr;
            request->fail(marshaling);
        }
    }
    if (point_ != nullptr) point_->retire();
}

}  // namespace GIOP_Transport

_QVL_Object& string_to_object(_QVL_Object& out, const _Nembro_String& text, _QVL_Environment& environment)
{
    _IOP_IOR* record = nullptr;
    if (_IOP_IOR::from_string(text, &record) != 0 && record != nullptr) {
        out = _QVL_Object(record);
        record->_release();
        return out;
    }
    out = _QVL_Object();
    _Nembro_SystemException invalid(_Nembro_SystemException::InvalidObjRef);
    environment.setException(&invalid, qv::storage::Copy);
    return out;
}
