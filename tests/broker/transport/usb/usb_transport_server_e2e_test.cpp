// The USB server's channel handling against the emulator's USB mode: what
// the device layer can open is watched while the server runs and closed
// again when it stops.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "broker/transport/usb/usb_device_binding.h"
#include "broker/transport/usb/usb_device_layer.h"
#include "broker/transport/usb/usb_limits.h"
#include "broker/transport/usb/usb_profile_module.h"
#include "broker/transport/usb/usb_transport.h"
#include "broker/transport/usb/usb_transport_server.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"

namespace {

using qv::test::EmulatorOptions;
using qv::test::EmulatorProcess;
using qv::test::LoopbackAddress;

// What the emulator's reference names: its identity and its one interface.
const UsbIdentity kEmulatedIdentity{"Emulated", "Scanner", "0001"};
const UsbIOP::ListeningPoint kEmulatedInterface{0xFF, 0x01, 0x01};
const UsbIOP::ListeningPoint kOtherInterface{0x07, 0x01, 0x02};

TEST(UsbServerChannels, TheRecordedChannelIsWatchedUntilStopAndThenClosed)
{
    usbProfileModuleCallback(0);
    UsbDev_Init();
    LoopbackAddress address;
    ScopedTimeoutScale scale{kEmulatorTimeoutScale};
    EmulatorProcess emu(EmulatorOptions{.address = address.text(), .usb = true});
    std::vector<char> buffer(kRootReferenceBufferSize, 0);
    ASSERT_EQ(UsbDev_GetObjectReference(kUsbBindingRaw, emu.usbPath().c_str(), buffer.data(),
                                        kRootReferenceBufferSize),
              1);

    UsbIOP_Transport::ListeningPointList list;
    for (const UsbIOP::ListeningPoint* interface : {&kOtherInterface, &kEmulatedInterface}) {
        auto* point =
            new UsbIOP_Transport::ListeningPoint(UsbDeviceBinding{kEmulatedIdentity, kUsbBindingRaw, interface});
        point->_add_ref();
        list.append(point);
    }
    UsbIOP_Transport::Server server(kEmulatedIdentity, &list);
    std::thread serving([&server] { server.run(); });
    for (int i = 0; i < 300 && server.handle_count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Only the channel of the recorded device opens; the loop puts its
    // handle into the set once however often it comes round.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kUsbServerPollMilliseconds));
    EXPECT_EQ(server.handle_count(), 1u);
    const UsbIOP_Transport::ListeningPointList& listed = list;  // the server reads it too
    EXPECT_EQ(listed[0]->handle(), -1);
    EXPECT_GE(listed[1]->handle(), 0);

    server.stop();
    serving.join();
    EXPECT_EQ(list[1]->handle(), -1);
    for (uint32_t i = 0; i < list.length(); ++i) list[i]->_release();
    usbProfileModuleCallback(1);
}

}  // namespace
