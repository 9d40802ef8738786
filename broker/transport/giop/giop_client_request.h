// One outstanding call on a GIOP connection: what its Request carries, and
// where its reply is read into. It lives on the calling thread's stack for
// the one call; while it waits for its reply it sits in the client's pending
// list, from which whichever caller reads the reply takes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/core/nembro_object.h"
#include "broker/core/nembro_string.h"
#include "broker/transport/reference/iop_profile.h"

class _Nembro_ArgList;
class _Nembro_CallInfo;
class _Nembro_Request;
class _Nembro_SystemException;
class _Nembro_Transport_InStream;
class _Nembro_Transport_ListeningPoint;

namespace GIOP {

class ClientRequest {
public:
    // Takes the request's parts and the next id of the process-wide counter;
    // `boundProfile` is the profile the target is bound through.
    ClientRequest(const _Nembro_Request& request, const _IOP_Profile& boundProfile);
    ClientRequest(const ClientRequest&) = delete;
    ClientRequest& operator=(const ClientRequest&) = delete;

    // Writes the whole Request message on `point` (under its sender mutex).
    // 1 when it went out; 0 with InvalidObjRef in the call info for a profile
    // that carries no GIOP key, or CommunicationFailure when a write failed,
    // the stream then abandoned so that no piece of the message follows.
    int send(_Nembro_Transport_ListeningPoint& point, int32_t responseExpected);
    // After a send that answered 0: true when no octet of the message left,
    // so the peer cannot have seen the request (and it may go again).
    bool sentNothing() const { return sentNothing_; }

    // Reads the reply status and body from `in`, positioned after the reply
    // header, into the argument list or the call info; a LOCATION_FORWARD
    // leaves the reference in forward(). Marks the request delivered.
    void processReply(_Nembro_Transport_InStream& in);

    // Fails the request with a copy of `exception` and marks it delivered.
    void fail(_Nembro_SystemException& exception);

    uint32_t requestId() const { return requestId_; }
    // 1 while the call may still succeed, 0 once it failed in the transport.
    int32_t status() const { return status_; }
    void setStatus(int32_t status) { status_ = status; }
    _Nembro_CallInfo& callInfo() const { return *callInfo_; }
    // Set, by whichever thread delivered the reply or failed the request,
    // after the reply has been read into the request.
    bool delivered() const { return delivered_.load(std::memory_order_acquire); }
    // The reference a LOCATION_FORWARD reply named; nil otherwise.
    const _Nembro_Object& forward() const { return forward_; }

    // Link of the client's pending list, under its pending mutex.
    ClientRequest* next = nullptr;

private:
    void markDelivered() { delivered_.store(true, std::memory_order_release); }

    int32_t status_ = 1;
    bool sentNothing_ = false;
    uint32_t requestId_;
    _Nembro_Object target_;
    _IOP_Profile boundProfile_;
    _Nembro_CallInfo* callInfo_;
    _Nembro_String operation_;
    _Nembro_ArgList* arguments_;
    _Nembro_Object forward_;
    std::atomic<bool> delivered_{false};
};

}  // namespace GIOP
