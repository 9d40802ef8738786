// The USB device layer against the emulator's USB mode: the root-reference
// exchange, opens of the recorded device, and what the device sees of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "broker/transport/transport_limits.h"
#include "broker/transport/usb/usb_device_layer.h"
#include "broker/transport/usb/usb_limits.h"
#include "broker/transport/usb/usb_listening_point.h"
#include "platform/debug_sink.h"
#include "tests/broker/transport/usb/usb_device_layer_fixture.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/emulator_trace.h"
#include "tests/support/loopback_address.h"
#include "tests/support/support_limits.h"

namespace {

using qv::test::EmulatorOptions;
using qv::test::EmulatorProcess;
using qv::test::LoopbackAddress;
using qv::test::WaitForTraceLine;

// What the emulator's reference names: its identity and its one interface.
const UsbIdentity kEmulatedIdentity{"Emulated", "Scanner", "0001"};
// Namespace-scope lifetime matters here: the bindings built below keep this object's address, not
// a copy of it.
const UsbIOP::ListeningPoint kEmulatedInterface{0xFF, 0x01, 0x01};

// Stores the address of `point` in the binding, so the point must live at least as long as the
// binding is used. Only the identity is passed on by value into the result.
UsbDeviceBinding rawBinding(const UsbIOP::ListeningPoint& point, const UsbIdentity& identity = kEmulatedIdentity)
{
    return UsbDeviceBinding{identity, kUsbBindingRaw, &point};
}

class UsbDeviceLayer : public UsbDeviceLayerTest {
protected:
    // Without arguments this starts an emulator with no faults. The list is taken by value and
    // moved on into the options.
    EmulatorOptions usb(std::vector<std::string> faults = {}) const
    {
        return {.address = address_.text(), .usb = true, .faults = std::move(faults)};
    }

    // The exchange on `path` into a cleared buffer of the transport's size.
    int fetch(const std::string& path, std::string* text = nullptr)
    {
        // The zeros let the buffer be read as a C string even when a failed exchange wrote
        // nothing: the text is then empty.
        std::vector<char> buffer(kRootReferenceBufferSize, 0);
        const int result = UsbDev_GetObjectReference(kUsbBindingRaw, path.c_str(), buffer.data(),
                                                     static_cast<uint32_t>(buffer.size()));
        // Copied whatever the result, so a caller has to check the returned value before it relies
        // on the text.
        if (text != nullptr) *text = buffer.data();
        return result;
    }

    // Both members are built before SetUp runs and destroyed after TearDown, so the scale covers
    // the layer's Init and Term as well as the test body.
    LoopbackAddress address_;
    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
};

TEST_F(UsbDeviceLayer, OneExchangeRecordsTheDeviceForOneOpen)
{
    EmulatorProcess emu(usb());
    std::string text;
    ASSERT_EQ(fetch(emu.usbPath(), &text), 1);
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("IOR:", 0), 0u);
    EXPECT_TRUE(WaitForTraceLine(emu, "root-request usb 47494f500100010700000000"));

    const int32_t first = UsbDev_Open(rawBinding(kEmulatedInterface));
    EXPECT_GE(first, 0);
    // The recorded device was taken by the first open.
    EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)), -1);
    // The first close uses the handle up; the same number closed again is answered with 0.
    EXPECT_EQ(UsbDev_Close(first), 1);
    EXPECT_EQ(UsbDev_Close(first), 0);
}

TEST_F(UsbDeviceLayer, EachExchangeRecordsOneMoreDeviceAndHandlesNeverRepeat)
{
    EmulatorProcess emu(usb());
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    const int32_t a = UsbDev_Open(rawBinding(kEmulatedInterface));
    const int32_t b = UsbDev_Open(rawBinding(kEmulatedInterface));
    ASSERT_GE(a, 0);
    // Handles are numbered upwards, one per successful open.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(UsbDev_Close(a), 1);

    // `a` is closed by now, yet the next open gets b + 1 and not the freed number. If a is 0 and b
    // is 1, the new handle is 2, so a stale handle cannot come to mean another device.
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)), b + 1);
}

TEST_F(UsbDeviceLayer, OpenMatchesIdentityAndInterfaceOnly)
{
    EmulatorProcess emu(usb());
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    const UsbIOP::ListeningPoint otherInterface{0xFF, 0x01, 0x02};
    const UsbIdentity otherIdentity{"Emulated", "Scanner", "0002"};
    EXPECT_EQ(UsbDev_Open(rawBinding(otherInterface)), -1);
    EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface, otherIdentity)), -1);
    // Identity and interface are both right here. The binding kind alone differs, and that is
    // enough for a refusal.
    UsbDeviceBinding dot4{kEmulatedIdentity, kUsbBindingDot4, &kEmulatedInterface};
    EXPECT_EQ(UsbDev_Open(dot4), -1);
    // None of them took the recorded device.
    EXPECT_GE(UsbDev_Open(rawBinding(kEmulatedInterface)), 0);
}

TEST_F(UsbDeviceLayer, OpenOfAPathThatWentAwayFailsAndFreesTheDevice)
{
    {
        // The inner scope ends the emulator after the exchange, so the device stays recorded while
        // its path leads nowhere.
        EmulatorProcess emu(usb());
        ASSERT_EQ(fetch(emu.usbPath()), 1);
    }
    // The device was taken out of the list by the failed open (the leak
    // checker of the sanitizer build sees it freed).
    EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)), -1);
    // No exchange is made with this second emulator, so it adds no record for the open to find.
    EmulatorProcess again(usb());
    EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)), -1);
}

TEST_F(UsbDeviceLayer, ExchangeOnAMissingPathFailsAndCreatesNothing)
{
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "qv-usb-missing-device.sock";
    // Clears away anything an earlier run left at the path; otherwise the check below could not
    // tell that the exchange created nothing.
    std::filesystem::remove(missing);
    EXPECT_EQ(fetch(missing.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)), -1);
}

TEST_F(UsbDeviceLayer, AnswerSplitAcrossTransfersIsReadWhole)
{
    // An empty transfer, the length in two halves, the text in three pieces.
    EmulatorProcess emu(usb({"root-pieces"}));
    std::string text;
    ASSERT_EQ(fetch(emu.usbPath(), &text), 1);
    EXPECT_EQ(text.rfind("IOR:", 0), 0u);
    EXPECT_GE(UsbDev_Open(rawBinding(kEmulatedInterface)), 0);
}

TEST_F(UsbDeviceLayer, AnswerMustLeaveRoomForItsNul)
{
    // The two cases sit on either side of the limit: 4095 and a closing NUL make 4096 and pass,
    // while 4096 leaves no place for the NUL and is refused.
    const struct {
        const char* fault;
        int result;
    } cases[] = {{"root-pad:4095", 1}, {"root-pad:4096", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case starts from a layer initialised anew, as SetUp does for each test, because the
        // passing case leaves its handle open.
        UsbDev_Init();
        EmulatorProcess emu(usb({c.fault}));
        std::string text;
        EXPECT_EQ(fetch(emu.usbPath(), &text), c.result);
        if (c.result == 1) {
            EXPECT_EQ(text.rfind("IOR:", 0), 0u);
            EXPECT_GE(UsbDev_Open(rawBinding(kEmulatedInterface)), 0);
        } else {
            // A refused answer must not record a device, so there is nothing to open.
            EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)), -1);
        }
    }
}

TEST_F(UsbDeviceLayer, TrickledAnswerIsReadWholeOnlyWithinTheExchangeBound)
{
    const struct {
        const char* fault;
        int result;
    } cases[] = {
        {"root-trickle:1", 1},
        // Each octet well within a read's bound, the whole answer far past
        // the exchange's: without a whole bound it would be read in the end.
        {"root-trickle:100", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        UsbDev_Init();
        EmulatorProcess emu(usb({c.fault}));
        // Taken once the emulator is up, so its start-up does not count against the exchange's
        // bound.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch(emu.usbPath()), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(kRootReferenceExchangeMilliseconds) + qv::test::kLoadedMachineSlack);
        // Compares two truth values: the open succeeds exactly when the exchange did, so an answer
        // abandoned halfway leaves no device behind.
        EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)) >= 0, c.result == 1);
    }
}

TEST_F(UsbDeviceLayer, AnswerCutShortFailsOnceTheReadTimesOut)
{
    // Started under the fixture's scale. The shorter one is set afterwards and destroyed first, so
    // it covers the exchange alone.
    EmulatorProcess emu(usb({"root-length:2"}));
    // The emulator announces two octets and sends none: the read waits for
    // its (scaled) time-out and the exchange fails.
    ScopedTimeoutScale quick(kShortTimeoutScale);
    EXPECT_EQ(fetch(emu.usbPath()), 0);
}

TEST_F(UsbDeviceLayer, OpenSendsTheTimeoutRequestAsItsOwnFrame)
{
    EmulatorProcess emu(usb());
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    // The exchange's own handle is not sent the request.
    EXPECT_FALSE(WaitForTraceLine(emu, "usb-control 8000202c d2000000d200000000000000", std::chrono::milliseconds(200)));
    // The line was absent after the exchange, so finding it below ties it to this open.
    ASSERT_GE(UsbDev_Open(rawBinding(kEmulatedInterface)), 0);
    EXPECT_TRUE(WaitForTraceLine(emu, "usb-control 8000202c d2000000d200000000000000"));
}

TEST_F(UsbDeviceLayer, RefusedTimeoutRequestIsLoggedAndTheOpenStands)
{
    EmulatorProcess emu(usb({"usb-timeout-refused"}));
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    // Capturing starts after the exchange, so the text holds what is reported from the open
    // onwards. It arrives there because the fixture sets the debugger as the log's destination.
    DebugSinkCapture debugger;
    ::testing::internal::CaptureStdout();
    const int32_t handle = UsbDev_Open(rawBinding(kEmulatedInterface));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the host's output is not the driver's";
    EXPECT_GE(handle, 0);
    // ERROR_GEN_FAILURE (31) as an HRESULT, 0x8007001F.
    EXPECT_NE(debugger.text().find("Error from DeviceIoControl [-2147024865]\n"), std::string::npos)
        << debugger.text();
}

TEST_F(UsbDeviceLayer, BufferIsLentOnceAndEveryWriteGivesItBack)
{
    EmulatorProcess emu(usb());
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    const int32_t handle = UsbDev_Open(rawBinding(kEmulatedInterface));
    ASSERT_GE(handle, 0);

    unsigned char* buffer = nullptr;
    int32_t size = 0;
    ASSERT_EQ(UsbDev_GetBuffer(handle, &buffer, &size), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, kRawDeviceBufferSize);
    unsigned char* second = nullptr;
    // Asking while the buffer is lent still returns 1 but hands out a null pointer. A caller must
    // therefore test the pointer as well as the result.
    EXPECT_EQ(UsbDev_GetBuffer(handle, &second, &size), 1);
    EXPECT_EQ(second, nullptr);

    // Preset to a value the write cannot report, so that the 0 below is known to have been stored
    // by the call.
    uint32_t count = 99;
    // A write of no octets is not skipped: the device sees it as a transfer of length 0, and it
    // returns the buffer like any other write. From here on the test no longer holds `buffer`.
    ASSERT_EQ(UsbDev_Write(handle, buffer, 0, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(WaitForTraceLine(emu, "usb-data 0"));
    EXPECT_EQ(UsbDev_GetBuffer(handle, &second, &size), 1);
    EXPECT_NE(second, nullptr);
}

TEST_F(UsbDeviceLayer, HandlesNeverOpenedAreRefused)
{
    unsigned char octets[4] = {};
    unsigned char* buffer = nullptr;
    int32_t size = 0;
    // Not zero beforehand, so the check after the read shows that a refused read clears the count.
    uint32_t count = 7;
    EXPECT_EQ(UsbDev_Read(12345, octets, sizeof octets, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(UsbDev_Write(12345, octets, sizeof octets, &count), 0);
    EXPECT_EQ(UsbDev_GetBuffer(12345, &buffer, &size), 0);
    EXPECT_EQ(UsbDev_Close(12345), 0);
    // This call takes no handle; it is refused with 0 for a Dot4 exchange on a path that does not
    // exist.
    EXPECT_EQ(UsbDev_GetObjectReference(kUsbBindingDot4, "/nonexistent", reinterpret_cast<char*>(octets), 4), 0);
}

TEST_F(UsbDeviceLayer, TermForgetsOpenHandles)
{
    EmulatorProcess emu(usb());
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    // Two exchanges and one open leave one device in use and one still waiting, so Term meets both
    // states.
    ASSERT_EQ(fetch(emu.usbPath()), 1);
    const int32_t handle = UsbDev_Open(rawBinding(kEmulatedInterface));
    ASSERT_GE(handle, 0);
    // TearDown calls Term once more after this, so a second call in a row has to be harmless.
    UsbDev_Term();
    // The same answer as for a handle that was already closed.
    EXPECT_EQ(UsbDev_Close(handle), 0);
    // The second recorded device went with it.
    EXPECT_EQ(UsbDev_Open(rawBinding(kEmulatedInterface)), -1);
}

} // namespace
