/*
 * Reads one message from a connection and, for a Request, hands it to a thread of its own.
 * ServeMessage borrows the input stream and ServeRequest builds the frame on it, so the stream
 * goes back only after the frame reports its arguments read.
 */
#include "broker/transport/giop/giop_server_message.h"

#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/giop/giop_dispatch_frame.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/os/msd_thread.h"

namespace GIOP_Transport {

namespace {

void* RunFrame(void* frame)
{
    static_cast<_GIOP_DispatchFrame*>(frame)->run();
    return nullptr;
}

}  // namespace

int ServeMessage(_Nembro_Transport_ListeningPoint& point, MakeDispatchFrame make, RequestThread after)
{
    InStream* in = point.get_instream();
    if (in == nullptr) return 0;
    int result = 0;
    GIOP::MessageHeader header;
    uint32_t size = 0;
    if (header.decode(*in)) {
        // Has to precede the size: a little-endian 16 read as big-endian would come out as
        // 268435456.
        in->set_byte_order(header.byteOrder);
        if (in->read_ulong(&size) && (size == GIOP::kStreamedMessageSize || in->set_message_size(size))) {
            if (header.type == GIOP::Request) result = ServeRequest(*in, point, make, after);
            else if (header.type == GIOP::LocateRequest) result = 1;
        }
    }
    point.release_instream(in);
    return result;
}

int ServeRequest(InStream& in, _Nembro_Transport_ListeningPoint& point, MakeDispatchFrame make, RequestThread after)
{
    GIOP::RequestHeader header;
    if (!header.decode(in)) return 0;
    _GIOP_DispatchFrame* frame = make(&point, header);
    if (frame == nullptr) return 0;
    frame->set_instream(&in);
    MSD_Thread* thread = nullptr;
    if (!frame->read_target() || MSD_Thread::spawn(&thread, RunFrame, frame) != QVOS_OK) {
        // No thread runs the frame here, so this drops the sole reference and deletes the frame
        // with its request.
        frame->_release();
        return 0;
    }
    if (after == RequestThread::Detach) MSD_Thread::detach(&thread);
    // Returning earlier would let ServeMessage release the stream while the request thread still
    // reads from it.
    frame->wait_args();
    frame->_release();
    if (after == RequestThread::Join) {
        MSD_Thread::join(thread, nullptr);
        MSD_Thread::releaseHandle(thread);
    }
    return 1;
}

}  // namespace GIOP_Transport
