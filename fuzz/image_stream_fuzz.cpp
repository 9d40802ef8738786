// The image data stream as the page reader takes it from a connection: the
// first byte picks the page's ticket (raw grey, raw colour, JPEG grey, JPEG
// sYCC) and whether it is realigned, the second the caller's buffer size;
// the rest is what the device sent. The page is read until it ends or fails;
// a reader that neither ends nor takes octets would hang a scan.
#include <cstdint>
#include <vector>

#include "scanclient/image.h"
#include "tests/support/memory_listening_point.h"

namespace {

struct TicketShape {
    uint32_t compression, colorMode, bitDepth;
};
constexpr TicketShape kShapes[] = {{1, 6, 8}, {1, 1, 24}, {2, 6, 8}, {2, 4, 24}};

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;
constexpr uint32_t kMaxCalls = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const TicketShape& shape = kShapes[data[0] & 3];
    ScanSettings2 ticket;
    ticket.compression(shape.compression);
    ticket.colorMode(shape.colorMode);
    ticket.bitDepth(shape.bitDepth);
    ticket.xResolution(300);
    ticket.yResolution(300);
    ticket.transportType(1 + ((data[0] >> 2) & 1));
    BUFFER_INFO geometry{};
    geometry.dwPixelWidth = kWidth;
    geometry.dwPixelHeight = kHeight;
    geometry.dwBytesPerLine = kWidth * (shape.bitDepth / 8);

    RealignmentInfo realignment;
    const std::vector<uint16_t> columns(kWidth, 24);
    const uint16_t channels[3] = {0, 16, 32};
    if (data[0] & 8) {
        realignment.needsRealignment(1);
        realignment.lColumns(kWidth);
        realignment.lMaxOffset(40);
        realignment.lChannels(3);
    }

    auto* point = new qv::test::MemoryListeningPoint(std::vector<uint8_t>(data + 2, data + size));
    qv::test::HeldPoint<qv::test::MemoryListeningPoint> held(point);
    Image image(ticket, &geometry, realignment, columns.data(), channels, point);
    std::vector<uint8_t> buffer(1 + data[1] * 16u);
    for (uint32_t calls = 0; calls < kMaxCalls; ++calls) {
        uint32_t actual = 0;
        int32_t eop = 0, eoj = 0, cancel = 0;
        const nembro_status status = image.GetUncompressedBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                                                 &actual, &eop, &eoj, &cancel);
        if (actual > buffer.size()) __builtin_trap();
        if (status != NEMBRO_SUCCESS || eop || eoj || cancel) return 0;
    }
    __builtin_trap();  // the page never ended
}
