#include "broker/transport/tcp/iiop_listening_point.h"

#include <new>

#include "broker/transport/tcp/iiop_streams.h"
#include "broker/transport/tcp/iiop_transport.h"

namespace IIOP_Transport {

namespace {
qv::ClassMarker listeningPointMarker;
}  // namespace

ListeningPoint::ListeningPoint(const IIOP::ListenPoint& local, const IIOP::ListenPoint& remote, qvNetHandle* socket)
    : local_(local), remote_(remote), socket_(socket), receiver_(socket, reply_wait())
{
    // A send that makes no progress for as long as a reply may take fails,
    // and with it the client, rather than hold the send lock for good.
    if (socket_ != nullptr) qvNetSetSendTimeout(socket_, reply_wait().count());
}

ListeningPoint::~ListeningPoint()
{
    if (socket_ != nullptr) qvNetClose(&socket_);
}

void ListeningPoint::release_instream(GIOP_Transport::InStream* in) { delete in; }

GIOP_Transport::InStream* ListeningPoint::get_instream() { return new (std::nothrow) InStream(receiver_); }

void ListeningPoint::release_outstream(GIOP_Transport::OutStream* out)
{
    if (out != nullptr) {
        if (!out->abandoned()) {
            out->flush();
        } else if (out->went_out_in_part()) {
            // The peer holds the front of a message whose end never comes:
            // the connection goes, so that no later message is written on
            // after it and no new reference is bound to it.
            close();
            remove_listening_point(this);
        }
        delete out;
    }
    unlock();
}

GIOP_Transport::OutStream* ListeningPoint::get_outstream()
{
    lock();
    GIOP_Transport::OutStream* out = new (std::nothrow) OutStream(socket_);
    if (out == nullptr) unlock();
    return out;
}

void ListeningPoint::retire()
{
    close();
    remove_listening_point(this);
}

void ListeningPoint::close()
{
    if (closed_.exchange(1, std::memory_order_acq_rel) != 0) return;
    const qvNetLinger reset{1, 0};
    qvNetSetLinger(socket_, &reset);
    qvNetShutdown(socket_);
}

qv::ClassId ListeningPoint::classId() { return qv::ClassIdOf(listeningPointMarker); }

ListeningPoint* ListeningPoint::_narrow(_Nembro_Transport_ListeningPoint* point)
{
    return point != nullptr ? static_cast<ListeningPoint*>(point->_castById(classId())) : nullptr;
}

std::optional<IIOP::ListenPoint> end_point_of(_Nembro_Transport_ListeningPoint* point)
{
    const ListeningPoint* tcp = ListeningPoint::_narrow(point);
    if (tcp == nullptr) return std::nullopt;
    return IIOP::ListenPoint{tcp->host(), tcp->port()};
}

}  // namespace IIOP_Transport
