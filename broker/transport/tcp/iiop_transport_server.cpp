/*
 * Listens on a TCP port, serves GIOP messages on the open connections and publishes the profiles
 * by which peers can reach this process. Server::run opens the listener if set_endpoint has not,
 * then loops on one wait set over the listener and the listed connections until running_ is
 * cleared, and ends by closing them. Those connections come from the list shared with the
 * transport, so ones this process opened are served beside accepted ones. The listener itself is
 * not listed; the server holds its own reference to it.
 */
#include "broker/transport/tcp/iiop_transport_server.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "broker/transport/cdr/cdr_byte_order.h"
#include "broker/transport/giop/giop_message_header.h"
#include "broker/transport/giop/giop_request_header.h"
#include "broker/transport/giop/giop_server_message.h"
#include "broker/transport/os/msd_wait_set.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/reference/iop_profile_list.h"
#include "broker/transport/tcp/bidi_iiop_profile.h"
#include "broker/transport/tcp/endpoint_port.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_object_key.h"
#include "broker/transport/tcp/iiop_profile.h"
#include "broker/transport/tcp/iiop_transport.h"
#include "broker/transport/transport_limits.h"

namespace IIOP_Transport {

namespace {

// The time-out of a wait that only looks.
constexpr int32_t kNoWait = 0;

_GIOP_DispatchFrame* MakeFrame(_Nembro_Transport_ListeningPoint* point, const GIOP::RequestHeader& header)
{
    // Passed to ServeMessage and ServeRequest as the maker of dispatch frames; null when memory
    // runs out.
    return new (std::nothrow) _IIOP_DispatchFrame(point, header);
}

// A CloseConnection message, then the connection leaves the list and closes.
void CloseConnection(ListeningPoint* point)
{
    // Without an out stream the peer gets no message, but the connection is still closed and
    // unlisted.
    if (GIOP_Transport::OutStream* out = point->get_outstream()) {
        GIOP::MessageHeader(CDR::NativeByteOrder, GIOP::CloseConnection).encode(*out);
        // The message size: CloseConnection consists of the header alone, with no body.
        out->write_ulong(0);
        point->release_outstream(out);
    }
    point->close();
    // This drops the list's reference, so the caller must hold one of its own to use the point
    // afterwards.
    remove_listening_point(point);
}

}  // namespace

Server::Server() : localAddress_(getLocalHostAddress()), host_(qvNetInetNtoa(localAddress_)) {}

Server::~Server()
{
    if (listener_ != nullptr) listener_->_release();
}

void Server::set_endpoint(const _Nembro_String& endpoint)
{
    // The text only matters to an open that has yet to happen: with a listener already there, open
    // returns at once and the old port stays.
    endpoint_ = endpoint;
    open();
}

void Server::open()
{
    // Makes repeated calls harmless. The failure paths below leave listener_ null, so a later call
    // tries again.
    if (listener_ != nullptr) return;
    qvNetHandle* socket = nullptr;
    if (qvNetSocket(&socket, QVNET_AF_INET, QVNET_SOCK_STREAM, 0) != QVOS_OK) return;
    qvNetAddr address{};
    address.family = QVNET_AF_INET;
    // The default, used when the endpoint has no ':'. Only the part after the colon is read:
    // "plc:7000" listens on 7000, while "plc" keeps this port. The address field stays 0, which
    // binds all local interfaces.
    address.port = qvNetHtons(kRootReferencePort);
    if (const char* text = endpoint_.c_str()) {
        const std::string whole(text, endpoint_.length());
        const size_t colon = whole.find(':');
        if (colon != std::string::npos) {
            const std::optional<uint16_t> port = ParseEndpointPort(std::string_view(whole).substr(colon + 1));
            // Listening elsewhere than asked would leave the peers that were
            // told the port unanswered: no listener at all says so.
            if (!port) {
                qvNetClose(&socket);
                return;
            }
            address.port = qvNetHtons(*port);
        }
    }
    qvNetAddr bound{};
    int32_t length = sizeof bound;
    if (qvNetBind(socket, &address, sizeof address) != QVOS_OK || qvNetListen(socket, kServerListenBacklog) != QVOS_OK ||
        qvNetGetSockName(socket, &bound, &length) != QVOS_OK) {
        qvNetClose(&socket);
        return;
    }
    // Taken from the bound socket, not from the request. add_profiles replaces host_ with the
    // local host's address before it publishes a profile.
    port_ = qvNetNtohs(bound.port);
    host_ = _Nembro_String(qvNetInetNtoa(bound.address));
    IIOP::ListenPoint end;
    end.host = host_;
    end.port = port_;
    listener_ = new (std::nothrow) ListeningPoint(end, end, socket);
    if (listener_ == nullptr) {
        qvNetClose(&socket);
        return;
    }
    // The server's own reference, given back in the destructor.
    listener_->_add_ref();
}

void Server::accept()
{
    qvNetHandle* accepted = nullptr;
    qvNetAddr peer{};
    int32_t length = sizeof peer;
    if (qvNetAccept(listener_->socket(), &accepted, &peer, &length) != QVOS_OK) return;
    IIOP::ListenPoint end;
    end.host = _Nembro_String(qvNetInetNtoa(peer.address));
    end.port = qvNetNtohs(peer.port);
    // The peer's end serves as both ends, so an accepted connection is found in the list by the
    // peer's host and port, as a bidirectional profile would name it.
    ListeningPoint* point = new (std::nothrow) ListeningPoint(end, end, accepted);
    if (point == nullptr) {
        qvNetClose(&accepted);
        return;
    }
    // This reference passes to the list in the next call, which releases it if the point cannot be
    // listed.
    point->_add_ref();
    add_listening_point(point);
}

void Server::run()
{
    open();
    if (listener_ == nullptr) return;
    running_.store(1);
    MSD_WaitSet* set = nullptr;
    if (MSD_WaitSet::create(&set) != QVOS_OK) return;
    while (running_.load() != 0) {
        // The set is rebuilt each round because connections come and go. The references from
        // listed_points keep each point valid through the round, even if another thread unlists
        // it.
        MSD_WaitSet::clear(set);
        MSD_WaitSet::add(set, listener_->socket(), MSD_WAIT_READ);
        std::vector<ListeningPoint*> points = listed_points();
        for (ListeningPoint* point : points) MSD_WaitSet::add(set, point->socket(), MSD_WAIT_READ);
        // A message a connection already received shows on no socket: while
        // one waits there the loop only looks at the sockets, and serves it.
        const bool received = std::any_of(points.begin(), points.end(),
                                          [](const ListeningPoint* point) { return point->buffered_input() > 0; });
        const qvOSStatus waited = MSD_WaitSet::wait(set, received ? &kNoWait : &kServerPollSeconds);
        // running_ is read again because it may have been cleared during the wait. A wait that
        // ends without a ready socket still goes on when a message is already buffered.
        if (running_.load() != 0 && (waited == QVOS_OK || received)) {
            // A round either accepts or serves: connections that were ready beside the listener
            // get their turn in a later round.
            if (MSD_WaitSet::poll(set, listener_->socket(), MSD_WAIT_READ) == 1) {
                accept();
            } else {
                for (ListeningPoint* point : points) {
                    if (point->buffered_input() == 0 && MSD_WaitSet::poll(set, point->socket(), MSD_WAIT_READ) != 1)
                        continue;
                    // Nonzero keeps the connection. On 0 it is closed and unlisted, and this
                    // round's reference keeps the point alive until the releases below.
                    if (read_message(*point) != 0) continue;
                    point->close();
                    remove_listening_point(point);
                }
            }
        }
        // Emptied before the releases, so the set does not still name sockets whose points may go
        // away with their last reference.
        MSD_WaitSet::clear(set);
        for (ListeningPoint* point : points) point->_release();
    }
    MSD_WaitSet::destroy(&set);
    closeAll();
}

void Server::closeAll()
{
    // Walks a snapshot, since CloseConnection removes entries from the list itself.
    for (ListeningPoint* point : listed_points()) {
        CloseConnection(point);
        point->_release();
    }
}

int Server::read_message(ListeningPoint& point)
{
    return GIOP_Transport::ServeMessage(point, MakeFrame, GIOP_Transport::RequestThread::Join);
}

int Server::handle_request(GIOP_Transport::InStream& in, ListeningPoint& point)
{
    // Uses the same frame maker and thread choice as read_message, for a request on a stream the
    // caller already has.
    return GIOP_Transport::ServeRequest(in, point, MakeFrame, GIOP_Transport::RequestThread::Join);
}

void Server::add_profiles(const _Nembro_String& instanceId, const _Nembro_String& objectId, _IOP_ProfileList& profiles)
{
    // Looked up again on each call, so a changed host address reaches new references; the port
    // stays the one the listener was bound to.
    localAddress_ = getLocalHostAddress();
    host_ = _Nembro_String(qvNetInetNtoa(localAddress_));
    _IOP_Profile tcp = _IIOP_Profile::make(host_, port_, instanceId, objectId);
    if (tcp.valid()) profiles.append(tcp);
    MS_Seq<IIOP::ListenPoint> ends;
    for (ListeningPoint* point : listed_points()) {
        IIOP::ListenPoint end;
        // Each listed connection contributes its own end, the pair that Info::bind compares with
        // the end points of a bidirectional profile.
        end.host = point->host();
        end.port = point->port();
        ends.append(end);
        point->_release();
    }
    _IOP_Profile bidi = _BiDiIIOP_Profile::make(ends);
    if (bidi.valid()) profiles.append(bidi);
}

}  // namespace IIOP_Transport

int _IIOP_DispatchFrame::read_target()
{
    _Nembro_String instanceId;
    _Nembro_String objectId;
    // A key that does not parse ends here with 0; otherwise accept_target decides on the two ids
    // taken from it.
    if (!parseIiopObjectKey(header().objectKey, &instanceId, &objectId)) return 0;
    return accept_target(instanceId, objectId);
}
