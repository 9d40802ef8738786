/*
 * Keeps the channels of a shared listening-point list open while run loops, and hands received
 * messages to the GIOP serving code with a frame maker of its own. The loop only opens and records
 * handles; messages enter through read_message or handle_request, which it does not call. Clearing
 * running_ in stop ends the loop, and run then closes the handles itself. add_profiles reads the
 * same list and gathers its raw channels into one profile.
 */
#include "broker/transport/usb/usb_transport_server.h"

#include <new>

#include "broker/transport/giop/giop_server_message.h"
#include "broker/transport/reference/iop_profile_list.h"
#include "broker/transport/usb/marked_object_key.h"
#include "broker/transport/usb/usb_device_binding.h"
#include "broker/transport/usb/usb_device_layer.h"
#include "broker/transport/usb/usb_protocol_name.h"
#include "broker/transport/usb/usb_transport.h"
#include "broker/transport/usb/usbiop_profile.h"
#include "platform/tick_count.h"

namespace UsbIOP_Transport {

namespace {

_GIOP_DispatchFrame* MakeFrame(_Nembro_Transport_ListeningPoint* point, const GIOP::RequestHeader& header)
{
    // Gives null instead of throwing when memory runs out.
    return new (std::nothrow) _UsbIOP_DispatchFrame(point, header);
}

}  // namespace

Server::Server(const UsbIdentity& identity, ListeningPointList* points) : identity_(identity), points_(points) {}

void Server::stop()
{
    running_.store(0);
    UsbDev_Term();
}

void Server::watchListed(uint32_t listed)
{
    // Read through the read-only form: the list's owner may read it meanwhile.
    const ListeningPointList& points = *points_;
    // `listed` is the length when run began, so channels appended later are not watched; the
    // second test covers a list that has since grown shorter.
    for (uint32_t i = 0; i < listed && i < points.length(); ++i) {
        ListeningPoint* point = points[i];
        if (point == nullptr) continue;
        if (point->handle() == -1) {
            const int32_t handle = UsbDev_Open(point->binding());
            // The point's handle is still -1, so the next pass tries to open it again.
            if (handle == -1) continue;
            point->set_handle(handle);
            // This reference goes with the open handle; closeListed gives it back.
            point->_add_ref();
        }
        const uint32_t count = handleCount_.load();
        bool held = false;
        for (uint32_t h = 0; h < count; ++h) held = held || handles_[h] == point->handle();
        // A handle recorded on an earlier pass is not added twice. A full set takes no more,
        // though the channel keeps its open handle.
        if (held || count == kUsbServerMaxHandles) continue;
        handles_[count] = point->handle();
        // Raised after the slot is written, so the count never covers an unfilled slot.
        handleCount_.store(count + 1);
    }
}

void Server::closeListed(uint32_t listed)
{
    const ListeningPointList& points = *points_;
    for (uint32_t i = 0; i < listed && i < points.length(); ++i) {
        ListeningPoint* point = points[i];
        if (point == nullptr || point->handle() == -1) continue;
        UsbDev_Close(point->handle());
        point->set_handle(-1);
        // Comes last, because the point may be gone once its reference is given back.
        point->_release();
    }
}

void Server::run()
{
    running_.store(1);
    const uint32_t listed = points_ != nullptr ? points_->length() : 0;
    handleCount_.store(0);
    while (running_.load() != 0) {
        if (points_ != nullptr) watchListed(listed);
        // The device layer cannot wait for incoming data on its handles, so
        // no handle is ever reported ready; the pause keeps the loop from
        // spinning while it waits for stop.
        Sleep(kUsbServerPollMilliseconds);
    }
    if (points_ != nullptr) closeListed(listed);
}

int Server::read_message(ListeningPoint& point)
{
    return GIOP_Transport::ServeMessage(point, MakeFrame, GIOP_Transport::RequestThread::Detach);
}

int Server::handle_request(GIOP_Transport::InStream& in, ListeningPoint& point)
{
    return GIOP_Transport::ServeRequest(in, point, MakeFrame, GIOP_Transport::RequestThread::Detach);
}

void Server::add_profiles(const _Nembro_String& instanceId, const _Nembro_String& objectId, _IOP_ProfileList& profiles)
{
    UsbListeningPoints raw;
    for (uint32_t i = 0; points_ != nullptr && i < points_->length(); ++i) {
        const ListeningPoint* point = (*points_)[i];
        if (point == nullptr) continue;
        const UsbDeviceBinding binding = point->binding();
        // `data` is read as a USB listening point for the raw kind alone; other kinds are left out
        // of the profile.
        if (binding.kind == kUsbBindingRaw) raw.append(*static_cast<const UsbIOP::ListeningPoint*>(binding.data));
    }
    // With a null or empty list the profile is still made, without points. A nil result leaves
    // `profiles` as it was.
    _IOP_Profile usb = _UsbIOP_Profile::make(identity_, raw, instanceId, objectId);
    if (usb.valid()) profiles.append(usb);
}

}  // namespace UsbIOP_Transport

int _UsbIOP_DispatchFrame::read_target()
{
    const MarkedObjectKey key =
        MarkedObjectKey::fromReceived(ObjectKeyMark{kUsbProtocolMark, kUsbProtocolMarkLength}, header().objectKey);
    // A key of another kind is refused before its identifiers are asked for.
    if (key.kind() != MarkedObjectKey::BrokerKey) return 0;
    return accept_target(key.instance_id(), key.object_id());
}
