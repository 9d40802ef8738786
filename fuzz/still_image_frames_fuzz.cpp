// The still-image channel reading what a device sends: the input is the
// device's side of the byte stream, after the connection has ended. The first
// byte picks whether a control request waits for its status first (bit 0);
// the second gives the read buffer's size (1..256). Every read must end (the
// stream is finite) and no read may run past its buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/still_image_channel.h"
#include "platform/win32_error.h"

namespace {

// The device's octets must fit the socket pair's buffer in one write.
constexpr size_t kMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > kMaxInput) return 0;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    const uint8_t* stream = data + 2;
    size_t length = size - 2;
    if (length != 0 && ::write(pair[1], stream, length) != static_cast<ssize_t>(length)) abort();
    ::shutdown(pair[1], SHUT_WR);  // the device has said all it will say

    // Scaled far down: a frame cut short ends at the end of the stream, never by waiting.
    auto channel = std::make_shared<StillImageChannel>(pair[0], true, 0.001);
    if (data[0] & 1) {
        const uint8_t input[12] = {210, 0, 0, 0, 210, 0, 0, 0, 0, 0, 0, 0};
        channel->Control(0x8000202C, input);
    }
    std::vector<uint8_t> buffer((data[1] % 256) + 1);
    // Each read that succeeds consumes octets of the stream, so the stream's
    // length bounds the reads before one must fail.
    for (size_t reads = 0; reads <= length + 1; ++reads) {
        auto result = channel->Read(buffer.data(), static_cast<DWORD>(buffer.size()),
                                    StillImageChannel::Clock::time_point::max());
        if (!result) abort();  // a waiting read always has an outcome
        if (result->count > buffer.size()) abort();
        if (result->error != ERROR_SUCCESS) break;
    }
    ::close(pair[1]);
    return 0;
}
