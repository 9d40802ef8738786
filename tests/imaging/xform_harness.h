// Drives one transform through its operations, as the pipeline would, and a
// whole pipeline over a chain of specs, so that the transform tests read as
// rows in and rows out.
#pragma once

#include <array>
#include <vector>

#include "imaging/pipeline.h"
#include "imaging/xform.h"

using Row = std::vector<BYTE>;
using Info = std::array<LONGLONG, kXformInfoCount>;

// Traits of a page: width, depth, components; rows -1 (unknown) unless given.
ImageTraits pageTraits(LONG pixels, LONG bits, LONG components, LONG rows = -1);

// One instance of a transform, destroyed with the object.
class XformUnderTest {
public:
    explicit XformUnderTest(XformOps& ops);
    ~XformUnderTest();
    XformUnderTest(const XformUnderTest&) = delete;
    XformUnderTest& operator=(const XformUnderTest&) = delete;

    // setInputTraits, setSpec, getHeaderSize (must be 0), getActualTraits and
    // getBufferSizes in the driver's order; the first result that is not
    // IP_DONE (getActualTraits: without IP_DONE) is answered, else IP_DONE.
    WORD setUp(const ImageTraits& traits, const Info& info, const void* extraPointer = nullptr);

    // One convert call on `input` (null: flush) with `room` bytes of output.
    struct Step {
        WORD result;
        DWORD used;
        DWORD nextInPos;
        DWORD outPos;
        Row out;
    };
    Step convert(const Row* input, DWORD room = 1 << 20);
    // The same on `avail` bytes at `input`, which may be 0 bytes at a real address.
    Step convertBytes(const BYTE* input, DWORD avail, DWORD room = 1 << 20);

    // Feeds every row (offering each again while it is not taken), then
    // flushes until IP_DONE; the rows produced, in order. Stops at the first
    // IP_FATAL_ERROR, which *last then holds.
    std::vector<Row> run(const std::vector<Row>& rows, WORD* last = nullptr);

    XformOps& ops;
    void* instance = nullptr;
    ImageTraits outTraits{};
    DWORD minIn = 0, minOut = 0;
};

// Runs a pipeline over `specs` with `traits` as its input: all of `input` in
// one piece, then the end of input. The output bytes; the last result in *last.
Row runPipeline(const std::vector<XformSpec>& specs, const ImageTraits& traits, const Row& input,
                WORD* last = nullptr);

// Concatenated rows.
Row joined(const std::vector<Row>& rows);
