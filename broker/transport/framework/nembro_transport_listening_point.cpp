#include "broker/transport/framework/nembro_transport_listening_point.h"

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
