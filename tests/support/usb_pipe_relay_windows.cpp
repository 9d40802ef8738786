#include "tests/support/usb_pipe_relay_windows.h"

#include <winsock2.h>

#include <array>

#include "platform/still_image_frame.h"
#include "platform/still_image_limits.h"
#include "tests/support/pipe_server_end_windows.h"
#include "tests/support/test_socket.h"

namespace qv::test {
namespace {

// How often a waiting thread of the relay looks whether it is to stop: a
// wait that a stop cannot cut short ends by itself this soon.
constexpr DWORD kRelayPollMs = 100;

// Exactly `size` octets from the emulator; false once it has closed or the
// relay stops.
bool ReceiveExactly(TestSocket socket, uint8_t* into, size_t size, const std::atomic<bool>& over)
{
    for (size_t got = 0; got < size;) {
        if (over) return false;
        if (!WaitReadable(socket, static_cast<int>(kRelayPollMs))) continue;
        const long n = ReceiveSome(socket, into + got, size - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// One open of the pipe and its connection to the emulator, each direction
// on a thread of its own; when either ends, both do.
struct UsbPipeRelay::Link {
    Link(std::unique_ptr<PipeServerEnd> client, TestSocket device)
        : pipe(std::move(client)), socket(device), up([this] { Up(); }), down([this] { Down(); })
    {
    }
    ~Link()
    {
        over = true;
        up.join();
        down.join();
        CloseTestSocket(socket);
    }

    // The client's writes, each as one DATA frame.
    void Up()
    {
        std::vector<uint8_t> frame(kFrameHeaderSize + kMaxFramePayload);
        while (!over) {
            const std::optional<DWORD> size =
                pipe->ReadMessage(frame.data() + kFrameHeaderSize, kMaxFramePayload, kRelayPollMs);
            if (!size && GetLastError() == ERROR_SEM_TIMEOUT) continue;
            if (!size) break;
            const auto header = EncodeFrameHeader(FrameKind::Data, *size);
            std::copy(header.begin(), header.end(), frame.begin());
            if (!SendAll(socket, frame.data(), kFrameHeaderSize + *size)) break;
        }
        End();
    }

    // The emulator's DATA frames, each as one message.
    void Down()
    {
        std::vector<uint8_t> payload(kMaxFramePayload);
        std::array<uint8_t, kFrameHeaderSize> header{};
        while (ReceiveExactly(socket, header.data(), header.size(), over)) {
            const std::optional<FrameHeader> frame = DecodeDeviceFrameHeader(header);
            if (!frame || frame->kind != FrameKind::Data) break;
            if (!ReceiveExactly(socket, payload.data(), frame->length, over) ||
                !pipe->WriteMessage(payload.data(), frame->length, INFINITE))
                break;
        }
        End();
    }

    // The emulator sees the client go, and the client the emulator.
    void End()
    {
        over = true;
        ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
    }

    std::unique_ptr<PipeServerEnd> pipe;
    TestSocket socket;
    std::atomic<bool> over{false};
    std::thread up;
    std::thread down;
};

UsbPipeRelay::UsbPipeRelay(const std::string& address, uint16_t port)
    : path_(UniquePipeName("usb-relay")), address_(address), port_(port), accepting_([this] { Accept(); })
{
}

UsbPipeRelay::~UsbPipeRelay()
{
    stopping_ = true;
    accepting_.join();
    std::lock_guard lock(mutex_);
    links_.clear();
}

void UsbPipeRelay::Accept()
{
    while (!stopping_) {
        auto client = std::make_unique<PipeServerEnd>(path_);
        if (!client->valid()) return;
        while (!stopping_ && !client->WaitForClient(kRelayPollMs)) {}
        if (stopping_) return;
        int error = 0;
        const TestSocket device = ConnectTcp(address_, port_, &error);
        if (device == kNoTestSocket) continue;  // the client sees its open end at once
        std::lock_guard lock(mutex_);
        links_.push_back(std::make_unique<Link>(std::move(client), device));
    }
}

}  // namespace qv::test
