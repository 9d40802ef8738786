/*
 * Drives the broker's USB server against channels built in memory, with no device behind them. The
 * tests fill a list with raw and Dot4 channels, hand it to a server or one of its channels to a
 * dispatch frame, and check which object keys a request may carry, which channels a profile
 * publishes and how the state moves as the server runs and stops. A server keeps working from the
 * list it was given, so the list is declared first and outlives it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "broker/transport/giop/giop_request_header.h"
#include "broker/transport/reference/iop_profile_list.h"
#include "broker/transport/tcp/iiop_object_key.h"
#include "broker/transport/usb/marked_object_key.h"
#include "broker/transport/usb/usb_device_binding.h"
#include "broker/transport/usb/usb_protocol_name.h"
#include "broker/transport/usb/usb_transport.h"
#include "broker/transport/usb/usb_transport_server.h"
#include "broker/transport/usb/usbiop_profile.h"

namespace {

const UsbIdentity kIdentity{"maker", "model", "serial"};

// Channels of the transport's list, each with the list's reference.
struct ListedChannels {
    UsbIOP_Transport::ListeningPointList list;

    ~ListedChannels()
    {
        for (uint32_t i = 0; i < list.length(); ++i) list[i]->_release();
    }
    UsbIOP_Transport::ListeningPoint* raw(UsbIOP::ListeningPoint interface)
    {
        // The binding holds the address of the by-value parameter, which lives until add() has
        // built the channel and returned.
        return add(UsbDeviceBinding{kIdentity, kUsbBindingRaw, &interface});
    }
    UsbIOP_Transport::ListeningPoint* dot4(uint8_t channel, const char* name)
    {
        // A local as well: add() must finish with the binding before this goes out of scope.
        const Dot4BindingData data{channel, _Nembro_String(name)};
        return add(UsbDeviceBinding{kIdentity, kUsbBindingDot4, &data});
    }

private:
    UsbIOP_Transport::ListeningPoint* add(const UsbDeviceBinding& binding)
    {
        auto* point = new UsbIOP_Transport::ListeningPoint(binding);
        // The reference that the destructor gives back, so the returned pointer can be used for as
        // long as the struct lives.
        point->_add_ref();
        list.append(point);
        return point;
    }
};

TEST(UsbServer, ReadTargetTakesOnlyTheBrokersOwnUsbKeyForm)
{
    ListedChannels channels;
    UsbIOP_Transport::ListeningPoint* point = channels.raw({7, 1, 2});
    const ObjectKeyMark usb{kUsbProtocolMark, kUsbProtocolMarkLength};
    const _IOP_OctetSeq own =
        MarkedObjectKey::fromIdentifiers(usb, _Nembro_String("instance-1"), _Nembro_String("object-2")).key();
    _IOP_SequenceOutStream shortMark(64);
    shortMark.write_octet(0);
    shortMark.write_chars("USBIOP1", 7);
    _IOP_SequenceOutStream longer(64);
    // Starts from the accepted key, so the one extra octet is the sole reason for a refusal.
    longer.write_octets(own.data(), own.length());
    longer.write_octet(0);
    struct Case {
        const char* name;
        _IOP_OctetSeq key;
        int accepted;
    };
    const Case cases[] = {
        {"own", own, 1},
        {"the TCP mark", buildIiopObjectKey(_Nembro_String("instance-1"), _Nembro_String("object-2")), 0},
        {"mark cut short", shortMark.to_octet_seq(), 0},
        {"octet after the second sequence", longer.to_octet_seq(), 0},
        {"empty", _IOP_OctetSeq(), 0},
    };
    for (const Case& c : cases) {
        GIOP::RequestHeader header;
        header.objectKey = c.key;
        header.operation = _Nembro_String("GetStatus");
        // A new frame for each key, so nothing read from an earlier key carries over; it is given
        // up through its reference count.
        auto* frame = new _UsbIOP_DispatchFrame(point, header);
        EXPECT_EQ(frame->read_target(), c.accepted) << c.name;
        frame->_release();
    }
}

TEST(UsbServer, ProfilesNameTheServersIdentityAndOnlyItsRawChannels)
{
    ListedChannels channels;
    channels.raw({7, 1, 2});
    // Put between the raw channels: three are listed, two are published, and those two keep their
    // list order.
    channels.dot4(3, "PRINT");
    channels.raw({8, 0, 0});
    UsbIOP_Transport::Server server(kIdentity, &channels.list);
    _IOP_ProfileList profiles;
    server.add_profiles(_Nembro_String("inst"), _Nembro_String("obj"), profiles);

    ASSERT_EQ(profiles.count(), 1u);
    _IOP_Profile first;
    ASSERT_TRUE(profiles.first(&first));
    const _UsbIOP_Profile* usb = _UsbIOP_Profile::narrow(first);
    ASSERT_NE(usb, nullptr);
    EXPECT_TRUE(usb->identity() == kIdentity);
    const UsbListeningPoints points = usb->listening_points();
    ASSERT_EQ(points.length(), 2u);
    EXPECT_TRUE((points[0] == UsbIOP::ListeningPoint{7, 1, 2}));
    EXPECT_TRUE((points[1] == UsbIOP::ListeningPoint{8, 0, 0}));
    EXPECT_EQ(usb->key_kind(), MarkedObjectKey::BrokerKey);
    EXPECT_STREQ(usb->instance_id().c_str(), "inst");
    EXPECT_STREQ(usb->object_id().c_str(), "obj");
}

TEST(UsbServer, RunsUntilStoppedAndLeavesChannelsItCouldNotOpenClosed)
{
    ListedChannels channels;
    // No device was recorded for this channel, so the device layer cannot open it.
    UsbIOP_Transport::ListeningPoint* point = channels.raw({7, 1, 2});
    UsbIOP_Transport::Server server(kIdentity, &channels.list);
    EXPECT_EQ(server.state(), 2);
    // run() holds its thread until stop() is called, so it needs one of its own.
    std::thread serving([&server] { server.run(); });
    bool running = false;
    // Polls for state 0 at most 200 times, 10 ms apart, so about 2 seconds.
    for (int i = 0; i < 200 && !running; ++i) {
        running = server.state() == 0;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Not an ASSERT: returning here would destroy a joinable std::thread, which ends the process
    // through std::terminate.
    EXPECT_TRUE(running);
    server.stop();
    serving.join();
    // Back to the value seen before run(): 2, then 0 while serving, then 2.
    EXPECT_EQ(server.state(), 2);
    EXPECT_EQ(point->handle(), -1);
    EXPECT_EQ(server.handle_count(), 0u);
}

TEST(UsbServer, TheTransportMakesOneServerForItsLifetime)
{
    UsbIOP_Transport::Info transport(kIdentity);
    _Nembro_Transport_RPC_Server* server = transport.server();
    ASSERT_NE(server, nullptr);
    // A second call gives the same pointer, and asking for the server does not start it: the state
    // is still 2.
    EXPECT_EQ(transport.server(), server);
    EXPECT_EQ(server->state(), 2);
}

}  // namespace
