/*
 * Turns an object reference into a GIOP client on a TCP connection, and keeps the process-wide
 * list of open connections that binds, disconnects and the server share. Info::bind tries the
 * reference's TCP profiles, then its bidirectional ones, and connects only when neither yields a
 * client. The list and the server sit in function-local slots, each with its own lock, and a null
 * pointer there has to be expected. Entries leave the list under its lock but are closed and
 * released after it. iiopModuleCallback makes the Info at start-up, before which no connection can
 * be listed, and lets go of it at shutdown.
 */
#include "broker/transport/tcp/iiop_transport.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "broker/core/module_init.h"
#include "broker/core/ms_seq.h"
#include "broker/core/nembro_object.h"
#include "broker/transport/giop/giop_client.h"
#include "broker/transport/os/os_mutex.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/startup/transport_registry.h"
#include "broker/transport/tcp/bidi_iiop_profile.h"
#include "broker/transport/tcp/endpoint_port.h"
#include "broker/transport/tcp/iiop_listening_point.h"
#include "broker/transport/tcp/iiop_profile.h"
#include "broker/transport/tcp/iiop_protocol_name.h"
#include "broker/transport/tcp/iiop_transport_server.h"
#include "broker/transport/transport_limits.h"
#include "platform/timeout_scale.h"

namespace IIOP_Transport {

namespace {

// The open connections, each holding one reference of the list's. Binds,
// disconnects and shutdown come on any host thread, so the list has a lock.
struct PointList {
    MSD_Mutex mutex;
    // Null before the first Info, after its destructor and when memory ran out, so each user tests
    // it under the lock.
    MS_Seq<ListeningPoint*>* points = nullptr;

    PointList() { mutex.create(); }
};

PointList& pointList()
{
    // Constructed once on the first call, even when several threads arrive together, so the mutex
    // exists before anyone locks it.
    static PointList list;
    return list;
}

// The index of the first entry with this host text and port, or the length.
uint32_t findPoint(const MS_Seq<ListeningPoint*>& points, const _Nembro_String& host, uint16_t port)
{
    // The port is compared before the host text, so an entry on another port costs no string
    // comparison.
    uint32_t i = 0;
    while (i < points.length() && !(points[i]->port() == port && points[i]->host() == host)) ++i;
    return i;
}

// Takes entry `i` out of the list, handing its reference to the caller.
ListeningPoint* takePoint(MS_Seq<ListeningPoint*>& points, uint32_t i)
{
    ListeningPoint* point = points[i];
    // Later entries move down one place, which keeps their order: taking index 1 of four moves
    // entries 2 and 3 to 1 and 2, and the length falls to 3. The caller holds the list lock and
    // has checked that i is below the length.
    for (uint32_t j = i + 1; j < points.length(); ++j) points[j - 1] = points[j];
    points.length(points.length() - 1);
    return point;
}

// The client of `point`, with one reference for the caller: the one it
// already has, or a new one that it then shares; null without memory.
// Under the list lock, or before the point is listed, so that two binds
// never make two.
_Nembro_Transport_RPC_Client* clientOn(ListeningPoint* point)
{
    if (_Nembro_Transport_RPC_Client* shared = point->shared_client()) return shared;
    _Nembro_Transport_RPC_Client* client = new (std::nothrow) GIOP_Transport::Client(point);
    // Sharing the new client lets the next call for this point return it from the first line
    // instead of making a second one.
    if (client != nullptr) point->share_client(client);
    return client;
}

// The first listed connection whose own end point (the local end of one
// this process opened, the peer's of an accepted one) is (host, port), or
// null; under the list lock.
ListeningPoint* listedTo(const _Nembro_String& host, uint16_t port)
{
    PointList& list = pointList();
    if (list.points == nullptr) return nullptr;
    const uint32_t i = findPoint(*list.points, host, port);
    return i < list.points->length() ? (*list.points)[i] : nullptr;
}

// A connected socket to address:port (network order), and its local end in
// *local; null when the socket or the connect fails.
qvNetHandle* connectTo(uint32_t address, uint16_t port, IIOP::ListenPoint* local)
{
    qvNetHandle* socket = nullptr;
    if (qvNetSocket(&socket, QVNET_AF_INET, QVNET_SOCK_STREAM, 0) != QVOS_OK) return nullptr;
    qvNetAddr remote{};
    remote.family = QVNET_AF_INET;
    // Only the port needs converting here; the address already arrives in network order.
    remote.port = qvNetHtons(port);
    remote.address = address;
    // The send time-out bounds the connect; the connection sets its own after.
    qvNetSetSendTimeout(socket, ScaledTimeout(kConnectSeconds, TimeoutScaleFromEnvironment()).count());
    if (qvNetConnect(socket, &remote, sizeof remote) != QVOS_OK) {
        qvNetClose(&socket);
        return nullptr;
    }
    qvNetAddr mine{};
    int32_t length = sizeof mine;
    // A failed query does not fail the connect: the socket is still returned, and *local keeps
    // what the caller put there.
    if (qvNetGetSockName(socket, &mine, &length) == QVOS_OK) {
        local->host = _Nembro_String(qvNetInetNtoa(mine.address));
        local->port = qvNetNtohs(mine.port);
    }
    return socket;
}

constexpr const char* kIiopUsage[] = {
    "  IIOP Transport options\n",
    "    -DBidirectionalPolicy=[NORMAL | BOTH]\n",
    "                  select BOTH to allow callbacks on the same port\n",
};

// The server, made by the first Info and deleted by its destructor.
struct ServerSlot {
    MSD_Mutex mutex;
    Server* server = nullptr;

    ServerSlot() { mutex.create(); }
};

ServerSlot& serverSlot()
{
    static ServerSlot slot;
    return slot;
}

TransportRegistration*& registration()
{
    // Handed out by reference so that iiopModuleCallback can both test the pointer and replace it.
    static TransportRegistration* held = nullptr;
    return held;
}

}  // namespace

Info::Info()
{
    {
        PointList& list = pointList();
        MSD_MutexGuard guard(&list.mutex);
        // A list that already exists is kept with its entries. If the allocation fails the
        // transport still works, but its connections stay unlisted and are not shared.
        if (list.points == nullptr) list.points = new (std::nothrow) MS_Seq<ListeningPoint*>;
    }
    // Called after the list guard has ended, so the list lock and the server lock are not held
    // together here.
    server();
}

_Nembro_Transport_RPC_Server* Info::server()
{
    ServerSlot& slot = serverSlot();
    MSD_MutexGuard guard(&slot.mutex);
    // Test and creation happen under one lock, so concurrent first callers get the same server.
    if (slot.server == nullptr) slot.server = new (std::nothrow) Server;
    return slot.server;
}

Info::~Info()
{
    Server* server = nullptr;
    {
        ServerSlot& slot = serverSlot();
        MSD_MutexGuard guard(&slot.mutex);
        server = slot.server;
        // The slot is emptied under the lock and the server deleted after it, so the destructor
        // runs without the mutex held.
        slot.server = nullptr;
    }
    delete server;
    PointList& list = pointList();
    MS_Seq<ListeningPoint*>* points = nullptr;
    {
        MSD_MutexGuard guard(&list.mutex);
        points = list.points;
        // From here on other threads find no list: a point they add is released at once, and their
        // look-ups find nothing. The detached sequence belongs to this thread alone and can be
        // closed without the lock.
        list.points = nullptr;
    }
    if (points == nullptr) return;
    for (uint32_t i = 0; i < points->length(); ++i) {
        (*points)[i]->close();
        (*points)[i]->_release();
    }
    delete points;
}

_Nembro_String Info::protocol_name() const { return iiopProtocolName(); }

int Info::bind(_IOP_Profile& out, const _Nembro_Object& target, _Nembro_CallInfo&)
{
    // Cleared first, so that each return of 0 below leaves the caller the nil handle.
    out = _IOP_Profile();
    _IOP_IOR* record = target._binding();
    if (record == nullptr) return 0;

    _IOP_Profile last;
    _IOP_ProfileIter tcp = record->profiles_with_tag(kIiopProfileTag);
    // The first TCP profile that already has a client wins; otherwise the last usable one is kept.
    // With profiles A, B and C, a client on B returns B, and no client at all leaves C in `last`.
    for (_IOP_Profile* p = nullptr; tcp.get_ptr(&p); tcp.next()) {
        _IIOP_Profile* profile = _IIOP_Profile::narrow(*p);
        if (profile == nullptr) continue;
        if (profile->client() != nullptr) {
            out = *p;
            return 1;
        }
        last = *p;
    }
    // `last` is still the nil profile when no TCP profile could be used, and then there is nothing
    // to attach a client to.
    _IIOP_Profile* lastProfile = _IIOP_Profile::narrow(last);
    if (lastProfile == nullptr) return 0;

    _IOP_ProfileIter bidi = record->profiles_with_tag(kBiDiIiopProfileTag);
    for (_IOP_Profile* p = nullptr; bidi.get_ptr(&p); bidi.next()) {
        _BiDiIIOP_Profile* profile = _BiDiIIOP_Profile::narrow(*p);
        if (profile == nullptr) continue;
        const MS_Seq<IIOP::ListenPoint> points = profile->listen_points();
        for (uint32_t i = 0; i < points.length(); ++i) {
            _Nembro_Transport_RPC_Client* client = nullptr;
            {
                // Look-up and client are one step under the lock: otherwise another thread could
                // take the connection off the list and release it in between.
                MSD_MutexGuard guard(&pointList().mutex);
                ListeningPoint* open = listedTo(points[i].host, points[i].port);
                if (open != nullptr) client = clientOn(open);
            }
            if (client == nullptr) continue;
            // The client found through the bidirectional end point is recorded on the TCP profile,
            // so the next bind of that profile ends in the first loop.
            lastProfile->set_client(client);
            out = last;
            return 1;
        }
    }

    // Reached only when no profile had a client and no named end point was open. The list lock is
    // not held, since the call takes it itself and may wait on the network.
    _Nembro_Transport_RPC_Client* client = create_listening_point(lastProfile->host(), lastProfile->port());
    if (client == nullptr) return 0;
    lastProfile->set_client(client);
    out = last;
    return 1;
}

_Nembro_Transport_RPC_Client* Info::create_listening_point(const _Nembro_String& host, uint16_t port)
{
    // A name that cannot be looked up fails here: connecting the address 0
    // would reach a listener on the local host instead.
    const uint32_t address = resolveHostAddress(host.c_str());
    if (address == 0) return nullptr;
    {
        MSD_MutexGuard guard(&pointList().mutex);
        ListeningPoint* open = listedTo(host, port);
        if (open != nullptr) return clientOn(open);
    }

    IIOP::ListenPoint local;
    // The lock was given up before this, so a slow connect does not hold up other users of the
    // list.
    qvNetHandle* socket = connectTo(address, port, &local);
    if (socket == nullptr) return nullptr;
    IIOP::ListenPoint remote;
    remote.host = host;
    remote.port = port;
    ListeningPoint* point = new (std::nothrow) ListeningPoint(local, remote, socket);
    if (point == nullptr) {
        // Until a ListeningPoint exists the socket belongs to this function, which has to close it
        // on failure.
        qvNetClose(&socket);
        return nullptr;
    }
    // This reference is the one meant for the list; it is given back below if the point cannot be
    // listed.
    point->_add_ref();
    _Nembro_Transport_RPC_Client* client = clientOn(point);
    PointList& list = pointList();
    MSD_MutexGuard guard(&list.mutex);
    if (list.points == nullptr || list.points->append(point) == MS_Seq<ListeningPoint*>::kNoIndex) {
        // Unlisted, the connection lives exactly as long as its client.
        point->_release();
    }
    return client;
}

_Nembro_Transport_RPC_Client* Info::create_listening_point_from_text(const _Nembro_String& text)
{
    const char* chars = text.c_str();
    if (chars == nullptr) return nullptr;
    const std::string whole(chars, text.length());
    // The first ';' divides the text: "plc;7000" gives separator 3, host "plc" and port 7000.
    // Everything after it must pass as a port.
    const size_t separator = whole.find(';');
    if (separator == std::string::npos) return nullptr;
    const std::optional<uint16_t> port = ParseEndpointPort(std::string_view(whole).substr(separator + 1));
    if (!port) return nullptr;
    const _Nembro_String host(whole.c_str(), static_cast<int32_t>(separator));
    return create_listening_point(host, *port);
}

void remove_listening_point(const _Nembro_String& host, uint16_t port)
{
    ListeningPoint* gone = nullptr;
    {
        PointList& list = pointList();
        MSD_MutexGuard guard(&list.mutex);
        if (list.points == nullptr) return;
        const uint32_t i = findPoint(*list.points, host, port);
        if (i < list.points->length()) gone = takePoint(*list.points, i);
    }
    // Released after the guard has ended, so that whatever the last release sets off does not run
    // under the list lock.
    if (gone != nullptr) gone->_release();
}

void remove_listening_point(ListeningPoint* point)
{
    ListeningPoint* gone = nullptr;
    {
        PointList& list = pointList();
        MSD_MutexGuard guard(&list.mutex);
        if (list.points == nullptr) return;
        // Compares the pointer and not the end point, because two listed connections can carry the
        // same host and port.
        uint32_t i = 0;
        while (i < list.points->length() && (*list.points)[i] != point) ++i;
        if (i < list.points->length()) gone = takePoint(*list.points, i);
    }
    if (gone != nullptr) gone->_release();
}

int disconnect_listening_point(const _Nembro_String& host, uint16_t port)
{
    ListeningPoint* gone = nullptr;
    {
        PointList& list = pointList();
        MSD_MutexGuard guard(&list.mutex);
        if (list.points == nullptr) return 0;
        const uint32_t i = findPoint(*list.points, host, port);
        if (i == list.points->length()) return 0;
        // The list's reference now sits in `gone` and keeps the point alive through the close and
        // the record check, until the release at the end.
        gone = takePoint(*list.points, i);
    }
    gone->close();
    // The record of the device's end point would otherwise keep a client on
    // the dead connection, and every later call would fail on it.
    IiopConnection* record = IiopConnectionTable::find_or_create({gone->remote()});
    if (record != nullptr) {
        _Nembro_Transport_RPC_Client* client = IiopConnectionTable::client(record);
        // The record may already hold a client on another connection to the same device; only one
        // bound to the connection just closed is shut down and forgotten.
        if (client != nullptr && client->bound_listen_point() == gone) {
            client->shutdown();
            IiopConnectionTable::reset(record);
        }
        // Gives back what find_or_create handed out, whether or not the record held a client.
        IiopConnectionTable::release(record);
    }
    gone->_release();
    return 1;
}

void add_listening_point(ListeningPoint* point)
{
    PointList& list = pointList();
    MSD_MutexGuard guard(&list.mutex);
    // The append is not attempted without a list, so a connection accepted after the transport has
    // gone is released here.
    if (list.points == nullptr || list.points->append(point) == MS_Seq<ListeningPoint*>::kNoIndex) point->_release();
}

std::vector<ListeningPoint*> listed_points()
{
    std::vector<ListeningPoint*> points;
    PointList& list = pointList();
    MSD_MutexGuard guard(&list.mutex);
    if (list.points == nullptr) return points;
    // The references are added while the lock is held, so no entry can be removed and freed before
    // the caller has its own hold on it. The caller releases each one.
    for (uint32_t i = 0; i < list.points->length(); ++i) {
        (*list.points)[i]->_add_ref();
        points.push_back((*list.points)[i]);
    }
    return points;
}

uint32_t listening_point_count()
{
    PointList& list = pointList();
    MSD_MutexGuard guard(&list.mutex);
    return list.points == nullptr ? 0 : list.points->length();
}

uint32_t resolveHostAddress(const char* name)
{
    if (name == nullptr) return 0;
    qvNetHostEnt entry{};
    if (qvNetGetHostByName(name, 0, &entry, 4) != QVOS_OK) return 0;
    // Only a four-octet address fits the result. Of several addresses the first is used, and an
    // empty answer counts as a failed look-up.
    if (entry.addressLength != 4 || entry.addresses == nullptr || entry.addresses[0] == nullptr) return 0;
    uint32_t address = 0;
    // Copied octet for octet, which keeps network order and asks no alignment of the source.
    std::memcpy(&address, entry.addresses[0], sizeof address);
    return address;
}

uint32_t getLocalHostAddress()
{
    char name[kLocalHostNameBuffer] = {};
    if (qvNetGetHostName(name, sizeof name) != QVOS_OK) return 0;
    return resolveHostAddress(name);
}

}  // namespace IIOP_Transport

void iiopModuleCallback(int32_t phase)
{
    TransportRegistration*& held = IIOP_Transport::registration();
    switch (phase) {
    case _Nembro_ModuleInit::StartUp:
        // A repeated start-up keeps the existing registration and only checks again that it is
        // registered.
        if (held == nullptr) {
            IIOP_Transport::Info* info = new (std::nothrow) IIOP_Transport::Info;
            if (info != nullptr) held = new (std::nothrow) TransportRegistration(info);
            // Without a registration nothing else holds the Info, so it is deleted here; deleting
            // null does nothing when the Info itself could not be made.
            if (held == nullptr) delete info;
        }
        // A registration that was made but not accepted also fails the start-up; `held` keeps it
        // until the shutdown phase deletes it.
        if (held == nullptr || !held->registered()) _Nembro_ModuleInit::startUpFailed();
        break;
    case _Nembro_ModuleInit::Shutdown:
        delete held;
        // Cleared so that a second shutdown deletes nothing and a later start-up builds a new
        // transport.
        held = nullptr;
        break;
    case _Nembro_ModuleInit::Usage:
        for (const char* line : IIOP_Transport::kIiopUsage) std::fputs(line, stdout);
        break;
    default:
        break;
    }
}
