/*
 * Opens a pipeline holding the JPEG decoder alone, offers it the stream in pieces and gathers the
 * rows until it reports the end or a fatal error.
 */
#include "tests/imaging/pipeline_decode.h"

#include <algorithm>

#include "imaging/pipeline.h"
#include "imaging/xform_table.h"

PipelineDecode decodeWithPipeline(const std::vector<uint8_t>& jpeg, size_t chunk, LONGLONG info0,
                                  LONGLONG info1, DWORD room)
{
    PipelineDecode d;
    XformSpec spec = XformSpecTemplates[kJpegDecodeTemplate];
    spec.info[0] = info0;
    spec.info[1] = info1;
    IpPipeline* pipe = nullptr;
    if (ipOpen(1, &spec, 0, &pipe) != IP_DONE) {
        d.result = IP_FATAL_ERROR;
        return d;
    }
    const ImageTraits input = {0, 0, 0, 150, 150, -1, -1, -1};
    ipSetInputTraits(pipe, &input);
    std::vector<uint8_t> out(room);
    size_t at = 0;
    // Enough calls for every byte and every row, and never more.
    const size_t guard = jpeg.size() * 4 + 1000000;
    for (size_t calls = 0; calls < guard; ++calls) {
        // Once the stream is used up, a null pointer with count 0 tells the pipeline that the
        // input has ended.
        const bool ended = at >= jpeg.size();
        const DWORD n = ended ? 0 : static_cast<DWORD>(std::min(chunk, jpeg.size() - at));
        DWORD used = 0, next = 0, wrote = 0, pos = 0;
        d.result = ipConvert(pipe, n, ended ? nullptr : jpeg.data() + at, &used, &next, room, out.data(), &wrote, &pos);
        d.rows.insert(d.rows.end(), out.begin(), out.begin() + wrote);
        // Advances by what was taken, not by what was offered, so bytes left over are offered
        // again.
        at += used;
        if (d.result & (IP_DONE | IP_FATAL_ERROR)) break;
    }
    // The traits have to be read before ipClose gives up the pipeline.
    ipGetTraits(pipe, nullptr, &d.traits);
    ipClose(pipe);
    return d;
}
