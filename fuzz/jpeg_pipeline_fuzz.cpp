// The JPEG decoder as the scan job client drives it: through the pipeline,
// fed in pieces, then flushed. The first byte picks block mode (bit 0) and
// device mode (bit 1); the second seeds the piece sizes; the rest is the page.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/pipeline.h"
#include "imaging/xform_table.h"

namespace {

// Room for a whole block-mode group of the widest page a header can announce.
constexpr DWORD kOutputRoom = 8u << 20;
// Calls in a row that neither take input nor give output before the decoder
// counts as stuck: a driver reading a page would spin there for ever.
constexpr int kStuckCalls = 1000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    XformSpec spec = XformSpecTemplates[kJpegDecodeTemplate];
    spec.info[0] = data[0] & 1;
    spec.info[1] = (data[0] >> 1) & 1;
    uint32_t pieceState = data[1] | 0x100;
    const BYTE* page = data + 2;
    const DWORD pageSize = static_cast<DWORD>(size - 2);

    IpPipeline* pipe = nullptr;
    if (ipOpen(1, &spec, 0, &pipe) != IP_DONE) std::abort();
    const ImageTraits input = {0, 0, 0, 300, 300, -1, -1, -1};
    ipSetInputTraits(pipe, &input);

    static std::vector<BYTE> out(kOutputRoom);
    DWORD at = 0;
    int stuck = 0;
    for (;;) {
        const bool ended = at >= pageSize;
        pieceState = pieceState * 1103515245u + 12345u;
        const DWORD piece = ended ? 0 : 1 + (pieceState >> 8) % (pageSize - at);
        DWORD used = 0, next = 0, wrote = 0, pos = 0;
        const WORD result = ipConvert(pipe, piece, ended ? nullptr : page + at, &used, &next, kOutputRoom,
                                      out.data(), &wrote, &pos);
        if (used > piece || wrote > kOutputRoom) std::abort();
        if (result & (IP_DONE | IP_FATAL_ERROR)) break;
        stuck = used == 0 && wrote == 0 ? stuck + 1 : 0;
        if (stuck >= kStuckCalls) std::abort();
        at += used;
    }
    ipClose(pipe);
    return 0;
}
