#include "broker/transport/framework/nembro_transport_listening_point.h"

#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/transport_limits.h"
#include "platform/timeout_scale.h"

_Nembro_Transport_ListeningPoint::_Nembro_Transport_ListeningPoint()
    : replyWait_(ScaledTimeout(kReplyWaitSeconds, TimeoutScaleFromEnvironment()))
{
    sender_.create();
    countLock_.create();
}

void _Nembro_Transport_ListeningPoint::lock()
{
    busy_.fetch_add(1, std::memory_order_relaxed);
    sender_.lock();
}

void _Nembro_Transport_ListeningPoint::unlock()
{
    busy_.fetch_sub(1, std::memory_order_relaxed);
    sender_.unlock();
}

void _Nembro_Transport_ListeningPoint::_add_ref()
{
    MSD_MutexGuard guard(&countLock_);
    ++count_;
}

void _Nembro_Transport_ListeningPoint::_release()
{
    bool last = false;
    {
        MSD_MutexGuard guard(&countLock_);
        last = --count_ == 0;
    }
    // The mutex dies with the end point, so it is given up first.
    if (last) delete this;
}

_Nembro_Transport_RPC_Client* _Nembro_Transport_ListeningPoint::shared_client()
{
    // A client's last release destroys it under this lock, and its
    // destructor empties the slot, so a client found here is alive.
    MSD_MutexGuard guard(&_Nembro_Transport_RPC_Client::refLock());
    if (sharedClient_ != nullptr) sharedClient_->_add_ref();
    return sharedClient_;
}

void _Nembro_Transport_ListeningPoint::share_client(_Nembro_Transport_RPC_Client* client)
{
    MSD_MutexGuard guard(&_Nembro_Transport_RPC_Client::refLock());
    sharedClient_ = client;
}

void _Nembro_Transport_ListeningPoint::forget_client(const _Nembro_Transport_RPC_Client* client)
{
    MSD_MutexGuard guard(&_Nembro_Transport_RPC_Client::refLock());
    if (sharedClient_ == client) sharedClient_ = nullptr;
}
