/*
 * Carries one call from an unpacked request to a settled result. The constructor takes the
 * request's parts and a fresh id, send writes them as one Request message, and processReply or
 * fail later records the outcome. Results land in the argument list or the call info the request
 * named, while status_ and forward_ tell the caller how to go on. The delivered flag is set last
 * because another thread may be waiting on it.
 */
#include "broker/transport/giop/giop_client_request.h"

#include "broker/core/arg_list.h"
#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/exception_face.h"
#include "broker/core/nembro_request.h"
#include "broker/core/system_exception.h"
#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_reply_header.h"
#include "broker/transport/giop/giop_request_header.h"
#include "broker/transport/os/msd_counter.h"
#include "broker/transport/reference/giop_profile.h"

namespace GIOP {

namespace {

// Ids start at 0 and grow by one per request made in the process, oneway
// requests and every connection included.
uint32_t nextRequestId()
{
    static MSD_Counter counter(0);
    return static_cast<uint32_t>(counter.next());
}

void leave(_Nembro_CallInfo& info, int32_t kind)
{
    // The exception is a local, so the call info has to take a copy; with Take it would be left
    // holding an object that ends with this function.
    _Nembro_SystemException exception(kind);
    info.setException(&exception, qv::storage::Copy);
}

void leaveIn(_Nembro_CallException& component, int32_t kind)
{
    _Nembro_SystemException exception(kind);
    component.setException(&exception, qv::storage::Copy);
}

// A reply that carries an exception: the call completed, and what it raised
// (or why that could not be read) is left in the call info.
void readException(_Nembro_Transport_InStream& in, _Nembro_CallInfo& info, uint32_t replyStatus)
{
    _Nembro_CallException* component = info.callException();
    if (component == nullptr) return;
    _Nembro_String id;
    if (in.read(id) == 0) return leaveIn(*component, _Nembro_SystemException::Marshaling);
    const int32_t kind = replyStatus == SYSTEM_EXCEPTION ? _Nembro_CallException::SystemExceptionId
                                                         : _Nembro_CallException::UserExceptionId;
    _Nembro_ExceptionBase* exception = component->fromRepositoryId(id, kind);
    if (exception == nullptr) return leaveIn(*component, _Nembro_SystemException::Unknown);
    if (in.read(*exception) == 0) {
        // Ownership has not passed to the component yet, so the half-read exception is released
        // here before Marshaling is reported in its place.
        exception->_release();
        return leaveIn(*component, _Nembro_SystemException::Marshaling);
    }
    // A result of 0 means the component did not take the exception, so the release falls to this
    // function.
    if (component->setException(exception, qv::storage::Take) == 0) exception->_release();
}

}  // namespace

// The call info and the argument list are kept as pointers, so both must stay valid until the call
// is settled; the argument list may be null.
ClientRequest::ClientRequest(const _Nembro_Request& request, const _IOP_Profile& boundProfile)
    : requestId_(nextRequestId()),
      target_(request.target()),
      boundProfile_(boundProfile),
      callInfo_(request.callInfo()),
      operation_(request.operation()),
      arguments_(request.arguments())
{
}

int ClientRequest::send(_Nembro_Transport_ListeningPoint& point, int32_t responseExpected)
{
    _GIOP_Profile* profile = _GIOP_Profile::narrow(boundProfile_);
    if (profile == nullptr) {
        sentNothing_ = true;
        leave(*callInfo_, _Nembro_SystemException::InvalidObjRef);
        return 0;
    }
    RequestHeader header;
    header.requestId = requestId_;
    header.responseExpected = responseExpected;
    header.objectKey = profile->object_key();
    header.operation = operation_;

    GIOP_Transport::OutStream* out = point.get_outstream();
    int ok = out != nullptr ? 1 : 0;
    // Once ok is 0 the remaining steps are skipped, so nothing is written after a failed write.
    // The size is the streamed marker because the arguments are marshalled straight out, before
    // their length is known.
    ok = ok && MessageHeader(CDR::NativeByteOrder, Request).encode(*out);
    ok = ok && out->write_ulong(kStreamedMessageSize);
    ok = ok && header.encode(*out);
    ok = ok && (arguments_ == nullptr || arguments_->marshalRequest(*out));
    ok = ok && out->flush();
    sentNothing_ = ok == 0 && out == nullptr;
    if (out != nullptr) {
        if (ok == 0) {
            out->abandon();
            // A failed write does not prove that the peer saw nothing, as earlier octets may have
            // left already. The stream is asked after abandon and before it is given back.
            sentNothing_ = !out->went_out_in_part();
        }
        point.release_outstream(out);
    }
    if (ok == 0) leave(*callInfo_, _Nembro_SystemException::CommunicationFailure);
    return ok != 0 ? 1 : 0;
}

void ClientRequest::processReply(_Nembro_Transport_InStream& in)
{
    uint32_t replyStatus = 0;
    if (in.read_ulong(&replyStatus) == 0) {
        leave(*callInfo_, _Nembro_SystemException::Marshaling);
    } else if (replyStatus == NO_EXCEPTION) {
        if (arguments_ == nullptr || arguments_->unmarshalReply(in) != 0) {
            callInfo_->clearException();
            status_ = 1;
        } else {
            leave(*callInfo_, _Nembro_SystemException::Marshaling);
            status_ = 0;
        }
    } else if (replyStatus == USER_EXCEPTION || replyStatus == SYSTEM_EXCEPTION) {
        readException(in, *callInfo_, replyStatus);
    } else if (replyStatus == LOCATION_FORWARD) {
        // A nil reference leaves nowhere to send the call, so it counts as a failure like an
        // unreadable one, and forward_ is reset so that no partly read reference remains.
        if (in.read(forward_) == 0 || forward_._is_nil() != 0) {
            forward_ = _Nembro_Object();
            leave(*callInfo_, _Nembro_SystemException::Unknown);
            status_ = 0;
        }
    } else {
        leave(*callInfo_, _Nembro_SystemException::Marshaling);
        status_ = 0;
    }
    // Must stay last: the release store publishes the results above to a thread that sees
    // delivered() true, and that thread may then end the request, which lives on its stack.
    markDelivered();
}

void ClientRequest::fail(_Nembro_SystemException& exception)
{
    callInfo_->setException(&exception, qv::storage::Copy);
    status_ = 0;
    markDelivered();
}

}  // namespace GIOP
