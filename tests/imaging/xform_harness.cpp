/*
 * Carries out the calls that transform tests would otherwise repeat: setting up one instance,
 * converting rows, flushing, and running a whole pipeline. The three ways to convert on an
 * instance meet in convertBytes, which supplies the output buffer and trims it to what was
 * produced. The instance must have been through setUp first. Its checks are non-fatal, so a failed
 * one is reported and the test goes on.
 */
#include "tests/imaging/xform_harness.h"

#include <gtest/gtest.h>

#include <cstring>

ImageTraits pageTraits(LONG pixels, LONG bits, LONG components, LONG rows)
{
    // The values follow the field order of ImageTraits, so a reordered field there would change
    // their meaning here.
    return {pixels, bits, components, 300 << 16, 300 << 16, rows, -1, -1};
}

XformUnderTest::XformUnderTest(XformOps& o) : ops(o)
{
    EXPECT_EQ(ops.create(&instance), IP_DONE);
}

XformUnderTest::~XformUnderTest()
{
    if (instance) {
        EXPECT_EQ(ops.destroy(instance), IP_DONE);
    }
}

WORD XformUnderTest::setUp(const ImageTraits& traits, const Info& info, const void* extraPointer)
{
    BYTE extra[kXformExtraBytes] = {};
    // Copies the pointer itself, not what it points to, into the start of the block. The block is
    // local and gone once setUp returns.
    std::memcpy(extra, &extraPointer, sizeof extraPointer);
    WORD r = ops.setInputTraits(instance, &traits);
    if (r != IP_DONE) return r;
    if ((r = ops.setSpec(instance, info.data(), extra)) != IP_DONE) return r;
    // Starts at a wrong value, as do used and next below, so that an operation which leaves its
    // output unwritten does not pass for one that wrote 0.
    DWORD header = 99;
    if ((r = ops.getHeaderSize(instance, &header)) != IP_DONE) return r;
    EXPECT_EQ(header, 0u);
    DWORD used = 1, next = 1;
    ImageTraits in{};
    r = ops.getActualTraits(instance, 0, nullptr, &used, &next, &in, &outTraits);
    // The result is a set of flags, so IP_DONE is tested as a bit; the exact pair expected is
    // checked next.
    if (!(r & IP_DONE)) return r;
    EXPECT_EQ(r, IP_DONE | IP_MORE_INPUT);
    EXPECT_EQ(used, 0u);
    return ops.getBufferSizes(instance, &minIn, &minOut);
}

XformUnderTest::Step XformUnderTest::convert(const Row* input, DWORD room)
{
    // An empty vector may have a null data(), which would turn an empty row into a flush; this
    // byte gives it a real address.
    static const BYTE nothing = 0;
    if (!input) return convertBytes(nullptr, 0, room);
    return convertBytes(input->empty() ? &nothing : input->data(), static_cast<DWORD>(input->size()), room);
}

XformUnderTest::Step XformUnderTest::convertBytes(const BYTE* input, DWORD avail, DWORD room)
{
    Step s{};
    Row out(room);
    DWORD produced = 0;
    s.result = ops.convert(instance, avail, input, &s.used, &s.nextInPos, room, out.data(), &produced, &s.outPos);
    out.resize(produced);
    s.out = std::move(out);
    return s;
}

std::vector<Row> XformUnderTest::run(const std::vector<Row>& rows, WORD* last)
{
    std::vector<Row> out;
    WORD r = 0;
    const auto take = [&](const Step& s) {
        r = s.result;
        if (!s.out.empty()) out.push_back(s.out);
    };
    for (const Row& row : rows) {
        for (int guard = 0; guard < 100; ++guard) {
            const Step s = convert(&row);
            take(s);
            // Using any part of a row counts as taking the whole of it. The guard ends the offers
            // after 100, so a transform that takes nothing cannot hang the test.
            if ((r & IP_FATAL_ERROR) || s.used) break;
        }
        if (r & IP_FATAL_ERROR) break;
    }
    // Skipped when the last row's result already holds IP_DONE.
    for (int guard = 0; guard < 100000 && !(r & (IP_DONE | IP_FATAL_ERROR)); ++guard) take(convert(nullptr));
    if (last) *last = r;
    return out;
}

Row runPipeline(const std::vector<XformSpec>& specs, const ImageTraits& traits, const Row& input, WORD* last)
{
    IpPipeline* pipe = nullptr;
    Row out;
    WORD r = ipOpen(static_cast<INT>(specs.size()), specs.data(), 0, &pipe);
    EXPECT_EQ(r, IP_DONE);
    if (r != IP_DONE) return out;
    EXPECT_EQ(ipSetInputTraits(pipe, &traits), IP_DONE);
    Row buf(4096);
    size_t at = 0;
    r = 0;
    for (int guard = 0; guard < 1000000 && !(r & (IP_DONE | IP_FATAL_ERROR)); ++guard) {
        DWORD used = 0, next = 0, wrote = 0, pos = 0;
        // Once the input is used up the pointer becomes null with a length of 0, which tells the
        // pipeline that the input has ended.
        const bool more = at < input.size();
        r = ipConvert(pipe, static_cast<DWORD>(input.size() - at), more ? input.data() + at : nullptr, &used, &next,
                      static_cast<DWORD>(buf.size()), buf.data(), &wrote, &pos);
        out.insert(out.end(), buf.begin(), buf.begin() + wrote);
        at += used;
    }
    if (last) *last = r;
    EXPECT_EQ(ipClose(pipe), IP_DONE);
    return out;
}

Row joined(const std::vector<Row>& rows)
{
    Row all;
    for (const Row& r : rows) all.insert(all.end(), r.begin(), r.end());
    return all;
}
