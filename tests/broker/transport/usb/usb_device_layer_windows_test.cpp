// The USB device layer on Windows, over a named pipe that stands where a
// device path leads (opened overlapped, as the still-image driver's path is):
// the root exchange, reads and writes of the opened device, a read that
// nothing answers, cancelled at its bound, and the time-out request, which a
// pipe refuses. The test plays the device at the pipe's server end.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "broker/transport/reference/iop_ior.h"
#include "broker/transport/usb/usb_device_layer.h"
#include "broker/transport/usb/usb_limits.h"
#include "broker/transport/usb/usbiop_profile.h"
#include "platform/debug_sink.h"
#include "tests/broker/transport/usb/usb_device_layer_fixture.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/pipe_server_end_windows.h"

namespace {

using qv::test::PipeServerEnd;

const UsbIdentity kIdentity{"Piped", "Scanner", "0001"};
const UsbIOP::ListeningPoint kInterface{0xFF, 0x01, 0x01};

// How long the device end waits for the layer: far beyond what any step
// takes, so that only a fault ends a wait.
constexpr DWORD kDeviceWaitMs = 10000;
// Room for the longest message the layer writes: one device buffer.
constexpr DWORD kLargestMessage = kRawDeviceBufferSize;

// The stringified reference of a device with one USB profile.
std::string DeviceReference()
{
    UsbListeningPoints points;
    points.append(kInterface);
    _IOP_ProfileList profiles;
    profiles.append(_IOP_Profile::adopt(new _UsbIOP_Profile(kIdentity, points, _Nembro_String("root"),
                                                            _Nembro_String("probe"))));
    _IOP_IOR* record = _IOP_IOR::find_or_create(_Nembro_String(), profiles);
    _Nembro_String text;
    _IOP_IOR::to_string(text, record, _Nembro_TypeRef());
    if (record != nullptr) record->_release();
    return text.is_null() ? std::string() : std::string(text.c_str());
}

std::string Text(const std::vector<uint8_t>& octets, DWORD size)
{
    return std::string(octets.begin(), octets.begin() + size);
}

class UsbDeviceLayerOverPipe : public UsbDeviceLayerTest {
protected:
    // The device end answers the root exchange on an instance of its own:
    // as a device does, or with the length alone when `textToo` is false.
    // The layer's result.
    int Exchange(bool textToo = true)
    {
        PipeServerEnd device(path_);
        EXPECT_TRUE(device.valid()) << GetLastError();
        const std::string reference = DeviceReference();
        std::thread answer([&] {
            std::vector<uint8_t> request(kLargestMessage);
            ASSERT_TRUE(device.WaitForClient(kDeviceWaitMs));
            const std::optional<DWORD> size = device.ReadMessage(request.data(), kLargestMessage, kDeviceWaitMs);
            ASSERT_TRUE(size);
            EXPECT_EQ(Text(request, *size), std::string("GIOP\x01\x00\x01\x07\x00\x00\x00\x00", 12));
            const uint32_t n = static_cast<uint32_t>(reference.size());
            const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
            ASSERT_TRUE(device.WriteMessage(length, sizeof length, kDeviceWaitMs));
            if (textToo) {
                ASSERT_TRUE(device.WriteMessage(reference.data(), static_cast<DWORD>(reference.size()), kDeviceWaitMs));
            }
            // The layer closes its end once it has what it wants, or gives up.
            std::vector<uint8_t> rest(kLargestMessage);
            device.ReadMessage(rest.data(), kLargestMessage, kDeviceWaitMs);
        });
        std::vector<char> text(kRootReferenceBufferSize, 0);
        const int result = UsbDev_GetObjectReference(kUsbBindingRaw, path_.c_str(), text.data(), kRootReferenceBufferSize);
        answer.join();
        if (result == 1) {
            EXPECT_EQ(std::string(text.data()), reference);
        }
        return result;
    }

    // The recorded device opened on a new instance of the pipe, whose end
    // `device_` then is; the handle.
    int32_t Open()
    {
        device_ = std::make_unique<PipeServerEnd>(path_);
        EXPECT_TRUE(device_->valid()) << GetLastError();
        const int32_t handle = UsbDev_Open(UsbDeviceBinding{kIdentity, kUsbBindingRaw, &kInterface});
        EXPECT_TRUE(device_->WaitForClient(kDeviceWaitMs));
        return handle;
    }

    const std::string path_ = qv::test::UniquePipeName("usb-device");
    std::unique_ptr<PipeServerEnd> device_;
    std::vector<uint8_t> received_ = std::vector<uint8_t>(kLargestMessage);
};

TEST_F(UsbDeviceLayerOverPipe, TheExchangeRecordsTheDeviceAndItsTransfersKeepTheirBoundaries)
{
    ScopedTimeoutScale scale(kEmulatorTimeoutScale);
    ASSERT_EQ(Exchange(), 1);
    const int32_t handle = Open();
    ASSERT_GE(handle, 0);

    ASSERT_TRUE(device_->WriteMessage("first", 5, kDeviceWaitMs));
    unsigned char in[64] = {};
    uint32_t count = 0;
    ASSERT_EQ(UsbDev_Read(handle, in, sizeof in, &count), 1) << GetLastError();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), count), "first");

    unsigned char* buffer = nullptr;
    int32_t size = 0;
    ASSERT_EQ(UsbDev_GetBuffer(handle, &buffer, &size), 1);
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer, "request", 7);
    ASSERT_EQ(UsbDev_Write(handle, buffer, 7, &count), 1) << GetLastError();
    EXPECT_EQ(count, 7u);
    ASSERT_EQ(UsbDev_GetBuffer(handle, &buffer, &size), 1);
    ASSERT_EQ(UsbDev_Write(handle, buffer, 0, &count), 1) << GetLastError();
    EXPECT_EQ(count, 0u);

    const std::optional<DWORD> request = device_->ReadMessage(received_.data(), kLargestMessage, kDeviceWaitMs);
    ASSERT_TRUE(request);
    EXPECT_EQ(Text(received_, *request), "request");
    const std::optional<DWORD> end = device_->ReadMessage(received_.data(), kLargestMessage, kDeviceWaitMs);
    ASSERT_TRUE(end) << "the zero-length write arrives as a message of its own";
    EXPECT_EQ(*end, 0u);
    EXPECT_EQ(UsbDev_Close(handle), 1);
}

TEST_F(UsbDeviceLayerOverPipe, AReadNothingAnswersIsCancelledAtItsBoundAndTakesNothing)
{
    ScopedTimeoutScale scale(kShortTimeoutScale);
    ASSERT_EQ(Exchange(), 1);
    const int32_t handle = Open();
    ASSERT_GE(handle, 0);
    unsigned char cancelled[16];
    std::memset(cancelled, 0xA5, sizeof cancelled);
    uint32_t count = 7;
    EXPECT_EQ(UsbDev_Read(handle, cancelled, sizeof cancelled, &count), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
    EXPECT_EQ(count, 0u);

    // What comes later is the next read's, whole, and the cancelled read's
    // buffer is not written once the call has returned.
    ASSERT_TRUE(device_->WriteMessage("late", 4, kDeviceWaitMs));
    unsigned char next[16] = {};
    ASSERT_EQ(UsbDev_Read(handle, next, sizeof next, &count), 1) << GetLastError();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(next), count), "late");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cancelled), sizeof cancelled), std::string(sizeof cancelled, '\xA5'));
}

TEST_F(UsbDeviceLayerOverPipe, AnAnswerCutShortFailsTheExchangeWithinItsBound)
{
    // The length comes and the text never: the read of the text is
    // cancelled at its bound, and nothing is recorded.
    EXPECT_EQ(Exchange(false), 0);
    EXPECT_EQ(UsbDev_Open(UsbDeviceBinding{kIdentity, kUsbBindingRaw, &kInterface}), -1);
}

TEST_F(UsbDeviceLayerOverPipe, ThePipeRefusesTheTimeoutRequestWhichIsLoggedAndTheOpenStands)
{
    ScopedTimeoutScale scale(kEmulatorTimeoutScale);
    ASSERT_EQ(Exchange(), 1);
    DebugSinkCapture debugger;
    ::testing::internal::CaptureStdout();
    const int32_t handle = Open();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the host's output is not the driver's";
    EXPECT_GE(handle, 0);
    EXPECT_NE(debugger.text().find("Error from DeviceIoControl [-"), std::string::npos) << debugger.text();
}

}  // namespace
