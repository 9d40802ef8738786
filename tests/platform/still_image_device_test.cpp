// The still-image device calls against a fake device served from the test
// itself on a Unix-domain socket of its own, which sends and checks frames
// octet for octet. Every wait is bounded: the device side by a poll time-out,
// the driver side by a scaled-down time-out.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_file.h"
#include "platform/device_io_control.h"
#include "platform/last_error.h"
#include "platform/overlapped.h"
#include "platform/still_image_limits.h"
#include "platform/win32_error.h"
#include "tests/platform/scoped_timeout_scale.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_account.h"

namespace {

using Octets = std::vector<uint8_t>;

// How long the fake device waits for the driver's octets before it gives up.
constexpr int kDevicePollMs = 5000;

// Builds one frame: the kind octet, the payload's length in four octets, highest first, then the
// payload. Kind 1 with "abc" gives 1, 0, 0, 0, 3, 'a', 'b', 'c'. The tests use kind 1 for data, 2
// for a control request and 3 for its status.
Octets Frame(uint8_t kind, const Octets& payload)
{
    const uint32_t n = static_cast<uint32_t>(payload.size());
    Octets out(5 + payload.size());
    out[0] = kind;
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + 5);
    return out;
}

Octets Text(const std::string& s) { return Octets(s.begin(), s.end()); }

// The device end: a listening socket in a temporary folder, and the
// connection of the last open it accepted.
class FakeDevice {
public:
    // The socket listens from here on, so the kernel completes a connection before Accept is
    // called. That lets a test call Open and then Accept on one thread.
    FakeDevice()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-sti-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder_ = pattern;
        path_ = folder_ + "/device";
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listening_, 8);
    }
    ~FakeDevice()
    {
        for (int fd : earlier_) ::close(fd);
        if (peer_ >= 0) ::close(peer_);
        ::close(listening_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

    // Accepts the connection of the open just made; earlier ones stay open.
    bool Accept()
    {
        pollfd p{listening_, POLLIN, 0};
        if (::poll(&p, 1, kDevicePollMs) != 1) return false;
        // Kept rather than closed, so that the older handle meets silence and not an end of
        // stream. After Hangup peer_ is -1 and there is nothing to keep.
        if (peer_ >= 0) earlier_.push_back(peer_);
        peer_ = ::accept(listening_, nullptr, nullptr);
        return peer_ >= 0;
    }
    // MSG_NOSIGNAL turns a send to a closed connection into a failed check; otherwise SIGPIPE
    // would end the test process.
    void Send(const Octets& octets) { ASSERT_EQ(::send(peer_, octets.data(), octets.size(), MSG_NOSIGNAL), ssize_t(octets.size())); }
    // Exactly n octets, or nullopt when the driver closed or stayed silent.
    std::optional<Octets> Receive(std::size_t n)
    {
        Octets out(n);
        std::size_t got = 0;
        // A stream socket may hand over fewer octets than asked for, so the loop gathers them. The
        // poll time-out starts anew for each piece.
        while (got < n) {
            pollfd p{peer_, POLLIN, 0};
            if (::poll(&p, 1, kDevicePollMs) != 1) return std::nullopt;
            ssize_t r = ::recv(peer_, out.data() + got, n - got, 0);
            if (r <= 0) return std::nullopt;
            got += static_cast<std::size_t>(r);
        }
        return out;
    }
    // Whether the driver has closed its end (end of stream within the poll time-out).
    bool SeesClose()
    {
        pollfd p{peer_, POLLIN, 0};
        if (::poll(&p, 1, kDevicePollMs) != 1) return false;
        uint8_t octet;
        // An octet still waiting makes the answer false and is consumed, so the driver's output
        // must be received before asking.
        return ::recv(peer_, &octet, 1, 0) == 0;
    }
    void Hangup()
    {
        ::close(peer_);
        // Keeps Accept and the destructor from using a descriptor number that may by then belong
        // to something else.
        peer_ = -1;
    }

private:
    std::string folder_;
    std::string path_;
    int listening_ = -1;
    int peer_ = -1;
    std::vector<int> earlier_;
};

HANDLE Open(const std::string& path, DWORD flags = FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_SYSTEM)
{
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
}

// A device with one open handle to it, accepted on the device side.
class StillImageDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // scale_ is constructed before SetUp runs, so this handle opens with the short scale: 210
        // s times 0.005 is 1.05 s.
        handle_ = Open(device_.path());
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE) << GetLastError();
        ASSERT_TRUE(device_.Accept());
    }
    // GoogleTest calls this even when SetUp failed, hence the test for a valid handle. A test that
    // closes handle_ itself must put an open one in its place.
    void TearDown() override
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    // One blocking read of up to `size` octets: the octets, or the error.
    struct ReadOutcome {
        LONG error;
        Octets octets;
    };
    ReadOutcome Read(DWORD size)
    {
        Octets buffer(size);
        // Starts at 0, and the buffer is cut to it. The null OVERLAPPED below makes the call block
        // although the handle was opened with FILE_FLAG_OVERLAPPED.
        DWORD n = 0;
        BOOL ok = ReadFile(handle_, buffer.data(), size, &n, nullptr);
        buffer.resize(n);
        return {ok ? ERROR_SUCCESS : static_cast<LONG>(GetLastError()), buffer};
    }

    // An overlapped read into `buffer` that finds nothing yet and pends.
    template <size_t N>
    void StartPendingRead(char (&buffer)[N], OVERLAPPED* ov)
    {
        // The count is left to GetOverlappedResult. The buffer and ov must outlive the read. A
        // failed assertion returns from this helper only, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(ReadFile(handle_, buffer, N, nullptr, ov));
        ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    }

    ScopedTimeoutScale scale_;
    FakeDevice device_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST_F(StillImageDeviceTest, EachReadTakesAtMostOneTransfer)
{
    device_.Send(Frame(1, Text("abc")));
    device_.Send(Frame(1, {}));
    device_.Send(Frame(1, Text("0123456789")));
    device_.Send(Frame(1, Text("z")));
    // Wait until everything is there, so that merging would be possible.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    struct Step {
        DWORD size;
        std::string expected;
    };
    // The empty transfer is a success with 0 octets, not a time-out. The ten digits come out as 4,
    // 4 and 2: the read of 16 returns just "89" although "z" is already waiting behind it.
    const Step steps[] = {{16, "abc"}, {16, ""}, {4, "0123"}, {4, "4567"}, {16, "89"}, {16, "z"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.expected);
        ReadOutcome r = Read(s.size);
        EXPECT_EQ(r.error, ERROR_SUCCESS);
        EXPECT_EQ(r.octets, Text(s.expected));
    }
}

TEST_F(StillImageDeviceTest, WritesLeaveAsOneDataFrameEach)
{
    const std::string texts[] = {"GIOP request", ""};
    for (const std::string& t : texts) {
        // Starts at 99 so that the 0 of the empty write must have been stored by the call. That
        // write still sends the five header octets 1, 0, 0, 0, 0.
        DWORD written = 99;
        ASSERT_TRUE(WriteFile(handle_, t.data(), static_cast<DWORD>(t.size()), &written, nullptr));
        EXPECT_EQ(written, t.size());
        EXPECT_EQ(device_.Receive(5 + t.size()), Frame(1, Text(t)));
    }
}

TEST_F(StillImageDeviceTest, TimeoutRequestTravelsAsControlAndTheStatusDecides)
{
    const DWORD input[3] = {210, 210, 0};
    // The payload is the control code 0x8000202C, highest octet first, then the three input DWORDs
    // as they lie in memory, lowest octet first: 210 is 210, 0, 0, 0.
    Octets expected = Frame(2, {0x80, 0x00, 0x20, 0x2C, 210, 0, 0, 0, 210, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* name;
        Octets status;
        BOOL ok;
        DWORD error;
    };
    const Case cases[] = {
        {"agreed", {0, 0, 0, 0}, TRUE, 0},
        {"refused", {0, 0, 0, 31}, FALSE, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DeviceIoControl blocks until the status frame arrives, so the device has to answer from
        // another thread. Both rows use one connection, so the agreed request must leave it
        // usable.
        std::thread device([&] {
            EXPECT_EQ(device_.Receive(expected.size()), expected);
            device_.Send(Frame(3, c.status));
        });
        SetLastError(0);
        DWORD returned = 7;
        EXPECT_EQ(DeviceIoControl(handle_, IOCTL_SET_TIMEOUT, const_cast<DWORD*>(input), sizeof input, nullptr, 0,
                                  &returned, nullptr),
                  c.ok);
        EXPECT_EQ(returned, 0u);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        device.join();
    }
}

TEST_F(StillImageDeviceTest, TransfersThatArriveBeforeTheStatusWaitForTheirReader)
{
    std::thread device([&] {
        // Header, control code and three DWORDs: 21 octets. The data frame then goes out ahead of
        // the status, so DeviceIoControl has to set it aside while it looks for its answer.
        ASSERT_TRUE(device_.Receive(5 + 4 + 12));
        device_.Send(Frame(1, Text("early")));
        device_.Send(Frame(3, {0, 0, 0, 0}));
    });
    DWORD input[3] = {210, 210, 0};
    EXPECT_TRUE(DeviceIoControl(handle_, IOCTL_SET_TIMEOUT, input, sizeof input, nullptr, 0, nullptr, nullptr));
    device.join();
    ReadOutcome r = Read(16);
    EXPECT_EQ(r.error, ERROR_SUCCESS);
    EXPECT_EQ(r.octets, Text("early"));
}

TEST_F(StillImageDeviceTest, FramesOutsideTheProtocolEndTheConnection)
{
    // Each case on a connection of its own; the device sees it closed.
    struct Case {
        const char* name;
        Octets octets;
    };
    const Case cases[] = {
        {"unknown kind", {9, 0, 0, 0, 0}},
        {"control from the device", Frame(2, {0x80, 0, 0x20, 0x2C})},
        {"status nobody asked for", Frame(3, {0, 0, 0, 0})},
        {"payload over the bound", {1, 0x00, 0x10, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_.Send(c.octets);
        // The last row announces 0x00100001 = 1048577 octets and sends none of them. The header
        // alone must end the connection: a driver that waited for the payload would report
        // ERROR_SEM_TIMEOUT.
        EXPECT_EQ(Read(16).error, ERROR_GEN_FAILURE);
        // Checked before CloseHandle, so the close seen here is the failed read's doing.
        EXPECT_TRUE(device_.SeesClose());
        EXPECT_EQ(Read(16).error, ERROR_GEN_FAILURE);  // stays broken
        CloseHandle(handle_);
        handle_ = Open(device_.path());
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(device_.Accept());
    }
}

TEST_F(StillImageDeviceTest, ADeviceThatLeavesIsReadToTheEndFirst)
{
    device_.Send(Frame(1, Text("last")));
    // A stream socket keeps octets already sent when the sender closes, so the first read must
    // deliver them before the loss is reported.
    device_.Hangup();
    EXPECT_EQ(Read(16).octets, Text("last"));
    EXPECT_EQ(Read(16).error, ERROR_DEVICE_NOT_CONNECTED);
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(handle_, "x", 1, &n, nullptr));
}

TEST_F(StillImageDeviceTest, SilenceEndsAReadAfterTheTimeoutAndTheChannelStaysUsable)
{
    // No octet has arrived when this read gives up after about 1.05 s, so the stream is still at a
    // frame boundary and the next frame is read normally.
    EXPECT_EQ(Read(16).error, ERROR_SEM_TIMEOUT);
    device_.Send(Frame(1, Text("late")));
    EXPECT_EQ(Read(16).octets, Text("late"));
}

TEST_F(StillImageDeviceTest, AnAgreedTimeoutRequestSetsTheReadTimeout)
{
    ScopedTimeoutScale longer("0.05");  // the default read time-out: about 10 s
    // A new handle, because the scale is read at the open. On handle_ the default is 1.05 s,
    // inside the 5 s bound below, so it could not tell the agreed time-out from the default.
    HANDLE h = Open(device_.path());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(device_.Accept());
    std::thread device([&] {
        ASSERT_TRUE(device_.Receive(5 + 4 + 12));
        device_.Send(Frame(3, {0, 0, 0, 0}));
    });
    DWORD input[3] = {4, 4, 0};  // 4 s scaled: 0.2 s
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_SET_TIMEOUT, input, sizeof input, nullptr, 0, nullptr, nullptr));
    device.join();
    auto start = std::chrono::steady_clock::now();
    char buffer[4];
    DWORD n = 0;
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
    // Far below the default, far above the requested time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    CloseHandle(h);
}

TEST_F(StillImageDeviceTest, AFrameCutShortEndsTheChannel)
{
    device_.Send({1, 0, 0, 0, 8, 'h', 'a'});  // 8 announced, 2 sent, then silence
    // With 2 of 8 octets in, a later frame would be taken for the missing 6, so the connection
    // ends along with the read.
    EXPECT_EQ(Read(16).error, ERROR_SEM_TIMEOUT);
    EXPECT_TRUE(device_.SeesClose());
}

TEST_F(StillImageDeviceTest, OverlappedReadPendsUntilGetOverlappedResult)
{
    Event event(Event::Reset::Automatic, false);
    OVERLAPPED ov{};
    ov.hEvent = &event;
    char buffer[16] = {};
    DWORD n = 5;
    ASSERT_FALSE(ReadFile(handle_, buffer, sizeof buffer, &n, &ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    EXPECT_EQ(ov.Internal, STATUS_PENDING);

    EXPECT_FALSE(GetOverlappedResult(handle_, &ov, &n, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
    // A handle takes one pending read at a time. The second is refused without disturbing the
    // first, which still completes below.
    OVERLAPPED other{};
    EXPECT_FALSE(ReadFile(handle_, buffer, sizeof buffer, &n, &other));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));

    device_.Send(Frame(1, Text("pending")));
    ASSERT_TRUE(GetOverlappedResult(handle_, &ov, &n, TRUE));
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(std::string(buffer, n), "pending");
    // The event resets itself when waited for, so this succeeds only if GetOverlappedResult did
    // not use up the signal.
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    // Asked again, the finished operation reports the same.
    n = 0;
    // The wait above has reset the event, so this call must answer from the finished operation.
    EXPECT_TRUE(GetOverlappedResult(handle_, &ov, &n, TRUE));
    EXPECT_EQ(n, 7u);
}

TEST_F(StillImageDeviceTest, OverlappedReadCompletesAtOnceWhenDataIsThere)
{
    device_.Send(Frame(1, Text("ready")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Event event(Event::Reset::Automatic, false);
    OVERLAPPED ov{};
    ov.hEvent = &event;
    char buffer[16];
    DWORD n = 0;
    // With an OVERLAPPED the call may still finish at once: it returns TRUE with the count, and
    // the event is signalled as for a read that pended.
    ASSERT_TRUE(ReadFile(handle_, buffer, sizeof buffer, &n, &ov));
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
}

TEST_F(StillImageDeviceTest, PendingReadThatTimesOutReportsIt)
{
    OVERLAPPED ov{};
    char buffer[4];
    DWORD n = 0;
    ASSERT_FALSE(ReadFile(handle_, buffer, sizeof buffer, &n, &ov));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    EXPECT_FALSE(GetOverlappedResult(handle_, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
}

TEST_F(StillImageDeviceTest, ABoundedWaitLeavesTheReadPendingAndACancelEndsItHavingTakenNothing)
{
    Event event(Event::Reset::Manual, false);
    OVERLAPPED ov{};
    ov.hEvent = &event;
    char cancelled[16] = {};
    ASSERT_NO_FATAL_FAILURE(StartPendingRead(cancelled, &ov));
    DWORD n = 9;
    // 50 ms is far below the 1.05 s read time-out, so it is the wait that ends here, with
    // WAIT_TIMEOUT, and not the read, which would give ERROR_SEM_TIMEOUT.
    EXPECT_FALSE(GetOverlappedResultWithin(handle_, &ov, &n, 50));
    EXPECT_EQ(GetLastError(), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(ov.Internal, STATUS_PENDING);

    ASSERT_TRUE(CancelIoEx(handle_, &ov));
    // The cancelled read is still collected: its count is 0 and its event is signalled. A second
    // cancel then finds nothing pending.
    EXPECT_FALSE(GetOverlappedResult(handle_, &ov, &n, TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(CancelIoEx(handle_, &ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));

    // What comes later is the next read's, whole.
    char next[16] = {};
    // ov can be used again because the cancelled read has finished. Separate buffers show where
    // the octets land: "late" in next, while cancelled keeps its sixteen zeros.
    ASSERT_NO_FATAL_FAILURE(StartPendingRead(next, &ov));
    device_.Send(Frame(1, Text("late")));
    ASSERT_TRUE(GetOverlappedResultWithin(handle_, &ov, &n, kDevicePollMs));
    EXPECT_EQ(std::string(next, n), "late");
    EXPECT_EQ(std::string(cancelled, sizeof cancelled), std::string(sizeof cancelled, '\0'));
}

TEST_F(StillImageDeviceTest, AReadThatDoesNotWaitStillTakesAFrameWhoseHeaderHasBegun)
{
    // Three of the five header octets: kind 1 and half of the length. The rest follows later,
    // completing the length to 2 and adding the payload.
    device_.Send({1, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device_.Send({0, 2, 'o', 'k'});
    });
    OVERLAPPED ov{};
    char buffer[4];
    DWORD n = 0;
    // With nothing there an overlapped read pends, but a header that has begun commits it to the
    // frame: it waits for the remaining octets inside ReadFile and returns TRUE.
    const BOOL done = ReadFile(handle_, buffer, sizeof buffer, &n, &ov);
    // Joined before the assertion, because a failed ASSERT returns, and destroying a joinable
    // std::thread ends the process.
    rest.join();
    ASSERT_TRUE(done) << GetLastError();
    EXPECT_EQ(std::string(buffer, n), "ok");
}

TEST_F(StillImageDeviceTest, ClosingWakesAReaderOnAnotherThread)
{
    ScopedTimeoutScale longer("0.05");  // about 10 s: far longer than the close takes
    HANDLE h = Open(device_.path());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(device_.Accept());
    LONG error = ERROR_SUCCESS;
    std::thread reader([&] {
        char buffer[4];
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) error = static_cast<LONG>(GetLastError());
    });
    // Gives the reader time to block in ReadFile. Had the close not woken it, the read would end
    // after about 10.5 s with ERROR_SEM_TIMEOUT, which the check below rejects.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(CloseHandle(h));
    reader.join();
    // Aborted while waiting; a reader that came after the close finds no handle.
    EXPECT_TRUE(error == ERROR_OPERATION_ABORTED || error == ERROR_INVALID_HANDLE) << error;
    EXPECT_TRUE(device_.SeesClose());
}

TEST_F(StillImageDeviceTest, CallsOnHandlesThatAreNotOpenFail)
{
    HANDLE closed = Open(device_.path());
    ASSERT_NE(closed, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(closed));
    // Nothing is opened after the close, so the value of closed cannot have been given out again.
    const HANDLE handles[] = {closed, nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(uintptr_t{0x7777})};
    for (HANDLE h : handles) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        char buffer[4];
        DWORD n = 0;
        OVERLAPPED ov{};
        EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(WriteFile(h, buffer, sizeof buffer, &n, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(DeviceIoControl(h, IOCTL_SET_TIMEOUT, buffer, 0, nullptr, 0, &n, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        // Asks to wait for an operation that was never started; the handle must be refused
        // instead.
        EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
}

TEST_F(StillImageDeviceTest, WriteOverTheFrameBoundIsRefusedAndSendsNothing)
{
    Octets big(kMaxFramePayload + 1);
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(handle_, big.data(), static_cast<DWORD>(big.size()), &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Had any octet of the refused write gone out, it would precede this frame and the comparison
    // would fail.
    ASSERT_TRUE(WriteFile(handle_, "ok", 2, &n, nullptr));
    EXPECT_EQ(device_.Receive(7), Frame(1, Text("ok")));
}

TEST(StillImageOpenTest, OpensThatCannotReachADeviceFailAndCreateNothing)
{
    FakeDevice device;
    const std::string folder = device.folder();
    const std::string plainFile = folder + "/plain";
    { std::FILE* f = std::fopen(plainFile.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
    // A socket file nobody listens on any more: a device that was unplugged.
    const std::string stale = folder + "/stale";
    {
        // bind creates the socket file and close leaves it behind, so the path exists but a
        // connection to it is refused.
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    }
    // A missing folder gives the same error as a missing file, while a plain file used as a
    // folder, or an empty path, gives ERROR_PATH_NOT_FOUND. The 200-letter name does not fit a
    // Unix socket address. The values 4 and 2 are Win32's OPEN_ALWAYS and CREATE_ALWAYS, which are
    // refused.
    struct Case {
        const char* name;
        std::string path;
        DWORD creation;
        LONG error;
    };
    const Case cases[] = {
        {"missing", folder + "/missing", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"missing folder", folder + "/none/device", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"a file on the way", plainFile + "/device", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"not a socket", plainFile, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"nobody serves it", stale, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"empty", "", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"too long", folder + "/" + std::string(200, 'd'), OPEN_EXISTING, ERROR_FILENAME_EXCED_RANGE},
        {"open always", folder + "/always", 4, ERROR_INVALID_PARAMETER},
        {"create always", folder + "/created", 2, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateFileA(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation,
                              FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_SYSTEM, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(c.error));
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    // Directory order is unspecified, hence the sort. "device" is the fake device's own socket;
    // "always" and "created" must not appear.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"device", "plain", "stale"}));
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(StillImageOpenTest, SeveralOpensOfOnePathAreConnectionsOfTheirOwn)
{
    // There is no fixture here, so the test sets the scale itself, before the opens.
    ScopedTimeoutScale scale;
    FakeDevice device;
    HANDLE first = Open(device.path());
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(device.Accept());
    HANDLE second = Open(device.path());
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_NE(first, second);
    ASSERT_TRUE(device.Accept());  // now talking to the second
    device.Send(Frame(1, Text("2nd")));
    char buffer[8];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(second, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "2nd");
    // The frame went to the other connection. The fake device still holds this one open, so the
    // read meets silence; a closed one would give ERROR_DEVICE_NOT_CONNECTED.
    EXPECT_FALSE(ReadFile(first, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

TEST(StillImageOpenTest, ADeviceServedByAnotherAccountIsRefused)
{
    if (!CanActAsForeignAccount()) GTEST_SKIP() << "no other account to serve the device as";
    std::string folder = (std::filesystem::temp_directory_path() / "qv-sti-foreign-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // mkdtemp makes the folder for its owner alone, so the other account must own it to create the
    // socket inside.
    ASSERT_EQ(::chown(folder.c_str(), kForeignUid, kForeignGid), 0);
    const std::string path = folder + "/device";
    Signal listening, done;
    ChildProcess stranger([&] {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit codes 1 and 2 tell which stage failed.
        if (::setgid(kForeignGid) != 0 || ::setuid(kForeignUid) != 0) return 1;
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0) return 2;
        // Raised after listen: an open before that would fail for want of a listener and prove
        // nothing about the account.
        listening.Raise();
        done.Await();
        return 0;
    });
    ASSERT_TRUE(listening.Await());
    EXPECT_EQ(Open(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    done.Raise();
    EXPECT_EQ(stranger.Wait(), 0);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
