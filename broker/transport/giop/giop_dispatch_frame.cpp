/*
 * Serves one received request from its decoded header to its reply, shared between a reader thread
 * and a request thread. The reader creates the frame, sets the stream and target, and blocks in
 * wait_args; the request thread enters run, which dispatches the server request. Reading the
 * arguments wakes the reader, which may then reuse the connection's input while the reply is still
 * being made. A reference count keeps the frame alive until both threads have let go.
 */
#include "broker/transport/giop/giop_dispatch_frame.h"

#include <new>

#include "broker/core/arg_list.h"
#include "broker/core/exception_face.h"
#include "broker/core/system_exception.h"
#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "broker/transport/framework/server_request.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_reply_header.h"
#include "broker/transport/transport_limits.h"

namespace {
constexpr uint32_t kReplyNoException = 0;
constexpr DWORD kWaitForever = 0xFFFFFFFF;

// The message header of a Reply in this host's byte order.
int writeReplyHeader(GIOP_Transport::OutStream& out)
{
    return GIOP::MessageHeader(CDR::NativeByteOrder, GIOP::Reply).encode(out);
}
} // namespace

_GIOP_DispatchFrame::_GIOP_DispatchFrame(_Nembro_Transport_ListeningPoint* point, const GIOP::RequestHeader& header)
    : point_(point), header_(header)
{
    if (point_ != nullptr) point_->_add_ref();
    waitLock_.create();
    countLock_.create();
    sendLock_.create();
}

_GIOP_DispatchFrame::~_GIOP_DispatchFrame()
{
    // Non-null only when run never took the request over, for example because no thread could be
    // started.
    delete request_;
    if (point_ != nullptr) point_->_release();
}

int _GIOP_DispatchFrame::read_args(_Nembro_ArgList& args)
{
    if (in_ == nullptr) return 0;
    const int read = args.unmarshalRequest(*in_);
    // Called even when unmarshalling failed, since the reader would otherwise stay blocked. From
    // here on the reader may give the input stream back, so in_ must not be read again.
    args_done();
    return read;
}

void _GIOP_DispatchFrame::args_done()
{
    MSD_MutexGuard guard(&waitLock_);
    if (argsDone_) return;
    argsDone_ = 1;
    argsRead_.signal();
}

void _GIOP_DispatchFrame::wait_args()
{
    // The flag is tested under the same mutex that args_done sets it under, so a signal sent
    // before the wait is not lost; the loop covers wake-ups without a signal.
    MSD_MutexGuard guard(&waitLock_);
    while (!argsDone_) argsRead_.wait(waitLock_, kWaitForever);
}

int _GIOP_DispatchFrame::send_reply(_Nembro_ArgList& args)
{
    if (!header_.responseExpected) return 1;
    // Handed over before the guard below, because send_exception takes sendLock_ itself.
    if (_Nembro_ExceptionBase* held = callInfo_.exception()) return send_exception(*held);
    MSD_MutexGuard guard(&sendLock_);
    GIOP_Transport::OutStream* out = point_->get_outstream();
    if (out == nullptr) return 0;
    GIOP::ReplyHeader reply;
    reply.requestId = header_.requestId;
    const int sent = writeReplyHeader(*out) && out->write_ulong(GIOP::kStreamedMessageSize) &&
                     reply.encode(*out) && out->write_ulong(kReplyNoException) && args.marshalReply(*out) &&
                     out->flush();
    point_->release_outstream(out);
    return sent ? 1 : 0;
}

int _GIOP_DispatchFrame::send_exception(_Nembro_ExceptionBase& exception)
{
    if (!header_.responseExpected) return 0;
    // The body is built apart so that the message size can precede it; it
    // aligns as it will behind the 12-octet header.
    _IOP_SequenceOutStream body(kSequenceStreamInitialSize);
    // Counting starts at 12, so the context count falls at offset 12, the request id at 16, the
    // status at 20 and the repository id's length at 24, just as on the wire.
    body.set_byte_count(GIOP::kMessageHeaderSize);
    GIOP::ReplyHeader reply;
    reply.requestId = header_.requestId;
    _Nembro_SystemException* system = _Nembro_SystemException::_narrowException(&exception);
    _Nembro_String id = system != nullptr ? system->kindRepositoryId() : exception.repositoryId();
    int built = reply.encode(body) && body.write_ulong(exception.exceptionCategory()) && body.write(id);
    for (uint32_t i = 0; built && i < exception.memberCount(); ++i) built = exception.marshalMember(i, body);
    // Nothing has reached the connection yet, so a member that cannot be marshalled costs only
    // this reply and leaves no partial message.
    if (!built) return 0;
    const _IOP_OctetSeq octets = body.to_octet_seq();
    if (octets.length() != body.octet_count()) return 0;

    MSD_MutexGuard guard(&sendLock_);
    GIOP_Transport::OutStream* out = point_->get_outstream();
    if (out == nullptr) return 0;
    // Marshalling the sequence writes its length first, and that ulong serves as the message size
    // field, so no separate size is written.
    const int sent = writeReplyHeader(*out) && octets.marshal(*out) && out->flush();
    point_->release_outstream(out);
    return sent ? 1 : 0;
}

void _GIOP_DispatchFrame::run()
{
    // Taken before anything can call args_done, since the reader drops its own reference as soon
    // as it wakes. The count goes 1, 2 here, 1 after the reader's release, and 0 at the end of
    // run.
    _add_ref();
    if (ServerRequest* request = request_) {
        // Cleared first so that neither the destructor nor set_request can delete the request a
        // second time.
        request_ = nullptr;
        request->dispatch();
        delete request;
    } else {
        _Nembro_SystemException unknown(_Nembro_SystemException::Unknown);
        unknown.setCompleted(_Nembro_CompletionStatus(_Nembro_CompletionStatus::NO));
        send_exception(unknown);
        // A reader waiting for the arguments must not wait for ever.
        args_done();
    }
    _release();
}

void _GIOP_DispatchFrame::set_request(ServerRequest* request)
{
    delete request_;
    request_ = request;
}

int _GIOP_DispatchFrame::accept_target(const _Nembro_String& instanceId, const _Nembro_String& objectId)
{
    // The members are filled first because the server request is built from them and not from the
    // parameters.
    instanceId_ = instanceId;
    objectId_ = objectId;
    operation_ = header_.operation;
    ServerRequest* request =
        new (std::nothrow) ServerRequest(*this, objectId_, instanceId_, operation_, nullptr, call_info());
    if (request == nullptr) return 0;
    set_request(request);
    return 1;
}

void _GIOP_DispatchFrame::_add_ref()
{
    MSD_MutexGuard guard(&countLock_);
    ++count_;
}

void _GIOP_DispatchFrame::_release()
{
    bool last = false;
    {
        MSD_MutexGuard guard(&countLock_);
        last = --count_ == 0;
    }
    // Deleting happens outside the guarded block, as the guard would otherwise unlock a mutex that
    // was destroyed along with the frame.
    if (last) delete this;
}
