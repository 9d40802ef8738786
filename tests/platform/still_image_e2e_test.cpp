// The still-image device calls against the emulator's USB mode: device paths,
// transfers and the time-out request as the device sees them, checked through
// the emulator's trace. The root-reference exchange is done by hand here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_file.h"
#include "platform/device_io_control.h"
#include "platform/last_error.h"
#include "platform/win32_error.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/emulator_process.h"
#include "tests/support/loopback_address.h"

namespace {

using qv::test::EmulatorOptions;
using qv::test::EmulatorProcess;
using qv::test::LoopbackAddress;
using Octets = std::vector<uint8_t>;

// The emulator writes its trace as events happen; a line is looked for this long.
constexpr auto kTraceWait = std::chrono::seconds(5);
// The reference text fits the exchange's buffer of 4096 octets with its NUL.
constexpr uint32_t kMaxReferenceText = 4095;

// The get-object-reference request: GIOP 1.0, little-endian, type 7, size 0.
const Octets kRootRequest = {'G', 'I', 'O', 'P', 1, 0, 1, 7, 0, 0, 0, 0};

HANDLE Open(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_SYSTEM, nullptr);
}

// One overlapped transfer waited for, as the device layer makes it: the
// octets moved, or nullopt with the last error set.
std::optional<DWORD> Transfer(HANDLE h, void* buffer, DWORD size, bool write)
{
    Event event(Event::Reset::Automatic, false);
    OVERLAPPED ov{};
    ov.hEvent = &event;
    DWORD n = 0;
    BOOL ok = write ? WriteFile(h, buffer, size, &n, &ov) : ReadFile(h, buffer, size, &n, &ov);
    if (!ok && GetLastError() == DWORD(ERROR_IO_PENDING)) ok = GetOverlappedResult(h, &ov, &n, TRUE);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<DWORD> Read(HANDLE h, void* buffer, DWORD size) { return Transfer(h, buffer, size, false); }
std::optional<DWORD> Write(HANDLE h, const Octets& data)
{
    return Transfer(h, const_cast<uint8_t*>(data.data()), static_cast<DWORD>(data.size()), true);
}

// Reads exactly `size` octets, transfer by transfer; false when a read fails.
bool ReadExactly(HANDLE h, uint8_t* buffer, DWORD size)
{
    DWORD got = 0;
    while (got < size) {
        auto n = Read(h, buffer + got, size - got);
        if (!n) return false;
        got += *n;
    }
    return true;
}

// The root reference's text, fetched over the channel; nullopt when the
// exchange fails.
std::optional<std::string> FetchRoot(HANDLE h)
{
    if (Write(h, kRootRequest) != kRootRequest.size()) return std::nullopt;
    uint8_t length[4];
    if (!ReadExactly(h, length, sizeof length)) return std::nullopt;
    uint32_t n = uint32_t{length[0]} << 24 | uint32_t{length[1]} << 16 | uint32_t{length[2]} << 8 | length[3];
    if (n > kMaxReferenceText) return std::nullopt;
    std::string text(n, '\0');
    if (!ReadExactly(h, reinterpret_cast<uint8_t*>(text.data()), n)) return std::nullopt;
    return text;
}

bool Traced(const EmulatorProcess& emu, const std::string& line)
{
    auto until = std::chrono::steady_clock::now() + kTraceWait;
    while (true) {
        auto lines = emu.traceLines();
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class StillImageEmulatorTest : public ::testing::Test {
protected:
    EmulatorOptions Usb(std::vector<std::string> faults = {}) const
    {
        return {.address = address_.text(), .usb = true, .faults = std::move(faults)};
    }

    LoopbackAddress address_;
    ScopedTimeoutScale scale_{kEmulatorTimeoutScale};
};

TEST_F(StillImageEmulatorTest, MissingPathFailsAndCreatesNothing)
{
    EmulatorProcess emu(Usb());
    std::string missing = (std::filesystem::path(emu.usbPath()).parent_path() / "absent-device").string();
    EXPECT_EQ(Open(missing), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(missing)));
}

TEST_F(StillImageEmulatorTest, OneExchangeThenTwoOpensThenCloseAndOpenAgain)
{
    EmulatorProcess emu(Usb());
    HANDLE exchange = Open(emu.usbPath());
    ASSERT_NE(exchange, INVALID_HANDLE_VALUE) << GetLastError();
    auto text = FetchRoot(exchange);
    ASSERT_TRUE(text) << GetLastError();
    EXPECT_EQ(text->rfind("IOR:", 0), 0u) << *text;
    EXPECT_TRUE(CloseHandle(exchange));
    EXPECT_TRUE(Traced(emu, "root-request usb 47494f500100010700000000"));

    HANDLE first = Open(emu.usbPath());
    HANDLE second = Open(emu.usbPath());
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_NE(first, second);
    // Each open is a connection of its own: both answer, in either order.
    EXPECT_EQ(FetchRoot(second), text);
    EXPECT_EQ(FetchRoot(first), text);
    EXPECT_TRUE(CloseHandle(first));
    HANDLE again = Open(emu.usbPath());
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FetchRoot(again), text);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(CloseHandle(second));
}

TEST_F(StillImageEmulatorTest, SplitAnswerIsReadTransferByTransfer)
{
    EmulatorProcess emu(Usb({"root-pieces"}));
    HANDLE h = Open(emu.usbPath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_EQ(Write(h, kRootRequest), kRootRequest.size());
    // An empty transfer first, then the length in two halves: no read merges them.
    uint8_t length[4];
    EXPECT_EQ(Read(h, length, 4), 0u);
    EXPECT_EQ(Read(h, length, 4), 2u);
    EXPECT_EQ(Read(h, length + 2, 2), 2u);
    uint32_t n = uint32_t{length[2]} << 8 | length[3];
    ASSERT_EQ(length[0] | length[1], 0);
    std::string text(n, '\0');
    ASSERT_TRUE(ReadExactly(h, reinterpret_cast<uint8_t*>(text.data()), n));
    EXPECT_EQ(text.rfind("IOR:", 0), 0u);
    CloseHandle(h);
}

TEST_F(StillImageEmulatorTest, TimeoutRequestReachesTheDeviceAsItsOwnFrame)
{
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        BOOL ok;
    };
    const Case cases[] = {
        {"agreed", {}, TRUE},
        {"refused", {"usb-timeout-refused"}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(Usb(c.faults));
        HANDLE h = Open(emu.usbPath());
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD input[3] = {210, 210, 0};
        EXPECT_EQ(DeviceIoControl(h, IOCTL_SET_TIMEOUT, input, sizeof input, nullptr, 0, nullptr, nullptr), c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
        }
        EXPECT_TRUE(Traced(emu, "usb-control 8000202c d2000000d200000000000000"));
        // The request leaves the channel as it was: the exchange still works.
        EXPECT_TRUE(FetchRoot(h));
        CloseHandle(h);
    }
}

TEST_F(StillImageEmulatorTest, ZeroLengthWriteArrivesAsAZeroLengthTransfer)
{
    EmulatorProcess emu(Usb());
    HANDLE h = Open(emu.usbPath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(FetchRoot(h));
    EXPECT_EQ(Write(h, {}), 0u);
    EXPECT_TRUE(Traced(emu, "usb-data 12"));
    EXPECT_TRUE(Traced(emu, "usb-data 0"));
    CloseHandle(h);
}

TEST_F(StillImageEmulatorTest, ReadTimesOutWhileTheDeviceSaysNothing)
{
    EmulatorProcess emu(Usb());
    ScopedTimeoutScale shortWaits;  // read when the handle opens
    HANDLE h = Open(emu.usbPath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t buffer[4];
    EXPECT_EQ(Read(h, buffer, sizeof buffer), std::nullopt);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
    EXPECT_TRUE(FetchRoot(h));  // nothing was lost: the device answers the next request
    CloseHandle(h);
}

TEST_F(StillImageEmulatorTest, OneThreadReadsWhileAnotherWrites)
{
    EmulatorProcess emu(Usb());
    HANDLE h = Open(emu.usbPath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    uint8_t length[4] = {};
    bool read = false;
    std::thread reader([&] { read = ReadExactly(h, length, sizeof length); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the reader wait first
    EXPECT_EQ(Write(h, kRootRequest), kRootRequest.size());
    reader.join();
    ASSERT_TRUE(read);
    uint32_t n = uint32_t{length[2]} << 8 | length[3];
    EXPECT_GT(n, 4u);
    EXPECT_LE(n, kMaxReferenceText);
    CloseHandle(h);
}

}  // namespace
