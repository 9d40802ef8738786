/*
 * Carries GIOP messages over device-layer handles, from binding a reference to the last write of a
 * message. Info::bind picks a profile, create_listening_point opens a channel and wraps it in a
 * client, and that client's streams read and write through the handle number. Outgoing octets are
 * built directly in the device's lent buffer, so a stream must give it back before another can
 * take it. The server and its channel list sit in one mutex-guarded slot, filled by Info's
 * constructor and emptied by its destructor.
 */
#include "broker/transport/usb/usb_transport.h"

#include <new>
#include <vector>

#include "broker/core/module_init.h"
#include "broker/core/nembro_object.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_object.h"
#include "broker/core/system_exception.h"
#include "broker/transport/giop/giop_client.h"
#include "broker/transport/giop/stringified_reference.h"
#include "broker/transport/os/os_mutex.h"
#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/startup/transport_registry.h"
#include "broker/transport/usb/dot4iop_profile.h"
#include "broker/transport/usb/usb_device_layer.h"
#include "broker/transport/usb/usb_limits.h"
#include "broker/transport/usb/usb_protocol_name.h"
#include "broker/transport/usb/usb_transport_server.h"
#include "broker/transport/usb/usbiop_profile.h"
#include "platform/debug_sink.h"
#include "platform/last_error.h"
#include "platform/win32_error.h"

namespace UsbIOP_Transport {

ListeningPoint::ListeningPoint(const UsbDeviceBinding& binding) : identity_(binding.identity), kind_(binding.kind)
{
    if (binding.data == nullptr) return;
    // The data pointer is untyped, so the kind alone decides the cast. The value is copied because
    // the caller's data may be a local, as it is in Info::bind.
    if (kind_ == kUsbBindingRaw) raw_ = *static_cast<const UsbIOP::ListeningPoint*>(binding.data);
    if (kind_ == kUsbBindingDot4) dot4_ = *static_cast<const Dot4BindingData*>(binding.data);
}

ListeningPoint::~ListeningPoint()
{
    if (handle_ != -1) UsbDev_Close(handle_);
}

UsbDeviceBinding ListeningPoint::binding() const
{
    // The pointer chosen here must match the cast the constructor makes for the same kind; an
    // unknown kind carries no data.
    const void* data = kind_ == kUsbBindingRaw ? static_cast<const void*>(&raw_)
                       : kind_ == kUsbBindingDot4 ? static_cast<const void*>(&dot4_)
                                                  : nullptr;
    return UsbDeviceBinding{identity_, kind_, data};
}

void ListeningPoint::release_instream(GIOP_Transport::InStream* in) { delete in; }

GIOP_Transport::InStream* ListeningPoint::get_instream() { return new (std::nothrow) InStream(handle_); }

void ListeningPoint::release_outstream(GIOP_Transport::OutStream* out)
{
    // An abandoned message still gets its zero-length write, which ends it
    // on the channel, so the next message starts clean.
    if (out != nullptr) {
        if (!out->abandoned()) out->overflow();
        delete out;
    }
    unlock();
}

GIOP_Transport::OutStream* ListeningPoint::get_outstream()
{
    // The lock is held until release_outstream, so messages on one channel cannot interleave and
    // only one stream asks for the device's buffer. When no stream can be made it is given up at
    // once.
    lock();
    auto* out = new (std::nothrow) OutStream(handle_);
    if (out == nullptr) unlock();
    return out;
}

InStream::InStream(int32_t handle) : GIOP_Transport::InStream(kUsbInStreamBufferSize), handle_(handle) {}

// Gathers transfers until the minimum is reached, keeping whatever extra arrived. With minimum 12
// and transfers of 0, 8 and 100 octets, got goes 0, 8, 108 and the loop ends. A minimum of 0 still
// makes one transfer.
uint32_t InStream::raw_read(unsigned char* dest, uint32_t maximum, uint32_t minimum)
{
    timedOut_ = 0;
    uint32_t got = 0;
    do {
        // Each transfer is bounded by the channel's own read time-out; the
        // deadline bounds a reply that comes in many small ones.
        if (deadline() && Clock::now() >= *deadline()) {
            timedOut_ = 1;
            return got;
        }
        uint32_t count = 0;
        if (!UsbDev_Read(handle_, dest + got, maximum - got, &count)) {
            // The last error must be read directly after the failed call, before another system
            // call can overwrite it. Other failures leave the flag at 0.
            timedOut_ = GetLastError() == static_cast<DWORD>(ERROR_SEM_TIMEOUT) ? 1 : 0;
            return got;
        }
        got += count;
    } while (got < maximum && got < minimum);
    return got;
}

OutStream::OutStream(int32_t handle) : GIOP_Transport::OutStream(0), handle_(handle) { takeBuffer(); }

OutStream::~OutStream()
{
    uint32_t count = 0;
    // A null buffer_ means the buffer already went back with a failed write or was never obtained,
    // so no closing write is made then.
    if (buffer_ != nullptr) UsbDev_Write(handle_, buffer_, 0, &count);
}

void OutStream::takeBuffer()
{
    unsigned char* buffer = nullptr;
    int32_t size = 0;
    // A buffer that is already lent out still gives 1 but leaves the pointer as it was, so the
    // null set above is what reveals that case. Size 0 then makes overflow fail.
    if (!UsbDev_GetBuffer(handle_, &buffer, &size) || buffer == nullptr) size = 0;
    buffer_ = buffer;
    set_cdr_buffer(buffer, size);
}

// Sends the filled part of the buffer and takes a new one. With a buffer of 32768 octets, a run of
// 40000 goes out as 32768 and then 7232, and the destructor adds the zero-length write.
int OutStream::overflow()
{
    if (buffer_ == nullptr || cdr_size() == 0) return 0;
    const uint32_t pending = static_cast<uint32_t>(write_index());
    // Returning here keeps the buffer and avoids a zero-length transfer, which would end the
    // message on the channel too early.
    if (pending == 0) return 1;
    uint32_t count = 0;
    const int written = UsbDev_Write(handle_, buffer_, pending, &count);
    // The device layer took the buffer back with the write.
    buffer_ = nullptr;
    set_cdr_buffer(nullptr, 0);
    if (!written || count != pending) {
        // The flag tells a partly sent message from one that did not start: 100 of 300 octets
        // gives true, 0 of 300 gives false. With buffer_ null, later calls fail at the first test.
        mark_send_failed(count > 0 && count < pending);
        return 0;
    }
    restart_buffer();
    takeBuffer();
    return 1;
}

namespace {

// The channels a server watches and the server, made by the Info and deleted
// by its destructor.
struct ServerSlot {
    // Guards both pointers below, which every Info in the process shares.
    MSD_Mutex mutex;
    ListeningPointList* points = nullptr;
    Server* server = nullptr;

    ServerSlot() { mutex.create(); }
};

ServerSlot& serverSlot()
{
    static ServerSlot slot;
    return slot;
}

} // namespace

Info::Info(const UsbIdentity& identity) : identity_(identity)
{
    // The device layer starts before the server is made. The block below ends before server() is
    // called, because server() takes the same mutex itself.
    UsbDev_Init();
    {
        ServerSlot& slot = serverSlot();
        MSD_MutexGuard guard(&slot.mutex);
        if (slot.points == nullptr) slot.points = new (std::nothrow) ListeningPointList;
    }
    server();
}

_Nembro_Transport_RPC_Server* Info::server()
{
    ServerSlot& slot = serverSlot();
    MSD_MutexGuard guard(&slot.mutex);
    if (slot.server == nullptr && slot.points != nullptr)
        slot.server = new (std::nothrow) Server(identity_, slot.points);
    return slot.server;
}

// Empties the slot under the lock and does the slow work outside it, so a caller of server()
// neither waits for the stop nor receives a server about to be deleted.
Info::~Info()
{
    Server* server = nullptr;
    ListeningPointList* points = nullptr;
    {
        ServerSlot& slot = serverSlot();
        MSD_MutexGuard guard(&slot.mutex);
        server = slot.server;
        points = slot.points;
        slot.server = nullptr;
        slot.points = nullptr;
    }
    // Stopping the server is what shuts the device layer down; without one
    // the layer must still let go of its devices.
    if (server != nullptr) server->stop();
    else UsbDev_Term();
    // The server was built on the list, so it goes before the channels are released and the list
    // is deleted.
    delete server;
    if (points == nullptr) return;
    for (uint32_t i = 0; i < points->length(); ++i)
        if ((*points)[i] != nullptr) (*points)[i]->_release();
    delete points;
}

_Nembro_String Info::protocol_name() const
{
    static const _Nembro_String name(kUsbProtocolMark);
    return name;
}

_Nembro_Transport_RPC_Client* Info::create_listening_point(const UsbDeviceBinding& binding)
{
    const int32_t handle = UsbDev_Open(binding);
    if (handle == -1) return nullptr;
    auto* point = new (std::nothrow) ListeningPoint(binding);
    if (point == nullptr) {
        // Until set_handle runs the listening point does not own the handle, so it is closed here;
        // afterwards deleting the point closes it.
        UsbDev_Close(handle);
        return nullptr;
    }
    point->set_handle(handle);
    auto* client = new (std::nothrow) GIOP_Transport::Client(point);
    if (client == nullptr) delete point;  // closes the handle
    return client;
}

int Info::bind(_IOP_Profile& out, const _Nembro_Object& target, _Nembro_CallInfo&)
{
    // Cleared first, so a bind that fails leaves an empty profile instead of the caller's old one.
    out = _IOP_Profile();
    _IOP_IOR* record = target._binding();
    if (record == nullptr) return 0;

    _IOP_ProfileIter dot4 = record->profiles_with_tag(kDot4ProfileTag);
    for (_IOP_Profile* p = nullptr; dot4.get_ptr(&p); dot4.next()) {
        _Dot4IOP_Profile* profile = _Dot4IOP_Profile::narrow(*p);
        if (profile == nullptr) continue;
        // A client found here came through the shared connection record, so no second channel is
        // opened. Otherwise the new client's reference passes to the record, and a profile whose
        // channel does not open is passed over.
        if (profile->client() == nullptr) {
            const Dot4BindingData data{profile->channel_number(), profile->channel_name()};
            _Nembro_Transport_RPC_Client* client =
                create_listening_point(UsbDeviceBinding{profile->identity(), kUsbBindingDot4, &data});
            if (client == nullptr) continue;
            profile->set_client(client);
        }
        out = *p;
        return 1;
    }

    _IOP_ProfileIter usb = record->profiles_with_tag(kUsbProfileTag);
    for (_IOP_Profile* p = nullptr; usb.get_ptr(&p); usb.next()) {
        _UsbIOP_Profile* profile = _UsbIOP_Profile::narrow(*p);
        if (profile == nullptr) continue;
        if (profile->client() != nullptr) {
            out = *p;
            return 1;
        }
        const UsbListeningPoints points = profile->listening_points();
        // Listening points are tried in profile order and the first that opens wins: if the first
        // of three fails and the second opens, the third is not tried. When none opens, the next
        // profile gets its turn.
        for (uint32_t i = 0; i < points.length(); ++i) {
            const UsbIOP::ListeningPoint point = points[i];
            _Nembro_Transport_RPC_Client* client =
                create_listening_point(UsbDeviceBinding{profile->identity(), kUsbBindingRaw, &point});
            if (client == nullptr) continue;
            profile->set_client(client);
            out = *p;
            return 1;
        }
    }
    return 0;
}

} // namespace UsbIOP_Transport

namespace UsbIOP {

void GetObjectReference(const _Nembro_String& path, _QVL_Object& reference, _QVL_Environment& environment)
{
    // The device layer expects a cleared buffer, and its answer must fit with the terminating NUL,
    // so the longest text is 4095 octets.
    std::vector<char> buffer(kRootReferenceBufferSize, 0);
    if (!UsbDev_GetObjectReference(kUsbBindingRaw, path, buffer.data(), kRootReferenceBufferSize)) {
        OutputDebugStringA("-->GetObjectReference error, ret == 0\n");
        _Nembro_SystemException failure(_Nembro_SystemException::CommunicationFailure);
        // The exception is a local object, so the environment has to keep a copy.
        environment.setException(&failure, qv::storage::Copy);
        return;
    }
    string_to_object(reference, _Nembro_String(buffer.data()), environment);
}

} // namespace UsbIOP

namespace {
// Owns the transport's descriptor while the module runs.
TransportRegistration*& registration()
{
    static TransportRegistration* made = nullptr;
    return made;
}
} // namespace

void usbModuleCallback(int32_t phase)
{
    TransportRegistration*& r = registration();
    if (phase == _Nembro_ModuleInit::StartUp) {
        if (r == nullptr) {
            auto* info = new (std::nothrow) UsbIOP_Transport::Info(UsbIdentity{"host", "host", "host"});
            if (info != nullptr) r = new (std::nothrow) TransportRegistration(info);
            // No registration took the descriptor over, so it is freed here.
            if (r == nullptr) delete info;
        }
        // A registration that was made but not accepted also fails the start-up; it is kept until
        // shutdown deletes it.
        if (r == nullptr || !r->registered()) _Nembro_ModuleInit::startUpFailed();
    } else if (phase == _Nembro_ModuleInit::Shutdown) {
        delete r;
        // Cleared so that a second shutdown deletes nothing and a later start-up registers afresh.
        r = nullptr;
    }
}
