// One GIOP request received on a listening point: the frame through which it
// is served. Replies are written whole under the frame's send mutex; the
// connection's reader waits until the arguments are read before it reads the
// next message.
#pragma once

#include <cstdint>

#include "broker/core/call_info.h"
#include "broker/core/nembro_string.h"
#include "broker/transport/framework/nembro_transport_listening_point.h"
#include "broker/transport/framework/nembro_transport_server_frame.h"
#include "broker/transport/giop/giop_request_header.h"
#include "broker/transport/giop/giop_transport_in_stream.h"
#include "broker/transport/os/msd_condvar.h"
#include "broker/transport/os/os_mutex.h"

class ServerRequest;

class _GIOP_DispatchFrame : public _Nembro_Transport_ServerFrame {
public:
    // A frame for `header` received on `point` (one reference held), count 1.
    _GIOP_DispatchFrame(_Nembro_Transport_ListeningPoint* point, const GIOP::RequestHeader& header);
    ~_GIOP_DispatchFrame() override;

    // 0 while no input stream is set; otherwise the list's unmarshalRequest,
    // then args_done.
    int read_args(_Nembro_ArgList& args) override;
    // 1 at once when no response is expected; the held exception when the
    // call info holds one; else a Reply of status 0 with the list's reply.
    int send_reply(_Nembro_ArgList& args) override;
    // 0 at once when no response is expected; else a Reply of status 1 (user)
    // or 2 (system) with the repository id and the members.
    int send_exception(_Nembro_ExceptionBase& exception) override;
    void args_done() override;
    // Blocks until args_done, without time-out.
    void wait_args();
    // The request's life on a transport thread, holding a reference for it:
    // the server request runs and is deleted; without one the peer gets
    // Unknown, completed NO.
    void run();

    // Decodes the object key into the target's identifiers and builds the
    // server request (set_request); the transport's own. 1 when the target
    // could be read.
    virtual int read_target() = 0;
    // Takes over `request` (heap-made), replacing and deleting an earlier one.
    void set_request(ServerRequest* request);

    // The input stream positioned at the arguments (not owned); null until set.
    void set_instream(GIOP_Transport::InStream* in) { in_ = in; }
    _Nembro_CallInfo& call_info() { return callInfo_; }
    const GIOP::RequestHeader& header() const { return header_; }

    void _add_ref();
    // The last release deletes the frame.
    void _release();

protected:
    // Keeps the target's identifiers and the header's operation and builds
    // the server request from them; 0 when memory runs out.
    int accept_target(const _Nembro_String& instanceId, const _Nembro_String& objectId);

    // What the transport's read_target fills from the request.
    _Nembro_String objectId_;
    _Nembro_String instanceId_;
    _Nembro_String operation_;

private:
    _Nembro_Transport_ListeningPoint* point_;
    GIOP::RequestHeader header_;
    ServerRequest* request_ = nullptr;
    _Nembro_CallInfo callInfo_;
    GIOP_Transport::InStream* in_ = nullptr;
    MSD_CondVar argsRead_;
    int32_t argsDone_ = 0;
    MSD_Mutex waitLock_;
    MSD_Mutex countLock_;
    int32_t count_ = 1;
    MSD_Mutex sendLock_;
};
