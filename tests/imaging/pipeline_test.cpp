/*
 * Tests the pipeline driver with testXform, which adds 1 to each byte and can be told to ask for a
 * header, repeat rows or misbehave. Chains are built from testSpec, and Pipe opens them, feeds
 * input in pieces and collects the output. The transform records its calls in the global
 * testXformLog, which each new Pipe clears, so a test must read the log before it builds another
 * one. Transforms are created during conversion, not by ipOpen, and several checks depend on that.
 */
#include "imaging/pipeline.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "imaging/xform_table.h"
#include "tests/imaging/test_xform.h"

namespace {

// Rows of four 8-bit pixels, so 4 bytes each, in an unknown number.
constexpr ImageTraits kTraits = {4, 8, 1, 300, 300, -1, -1, -1};

// Sets pXform directly, so the spec does not depend on a slot of the transform table. By default a
// row of rowBytes yields one row and no header is asked for.
XformSpec testSpec(LONGLONG rowBytes, LONGLONG header = 0, LONGLONG repeats = 1, LONGLONG fault = kBehaves)
{
    XformSpec s{};
    s.pXform = &testXform;
    s.info[0] = rowBytes;
    s.info[1] = header;
    s.info[2] = repeats;
    s.info[3] = fault;
    return s;
}

std::vector<BYTE> counting(size_t n)
{
    std::vector<BYTE> v(n);
    std::iota(v.begin(), v.end(), BYTE{0});
    return v;
}

// Owns an open pipeline over the given chain with kTraits as its input.
struct Pipe {
    IpPipeline* p = nullptr;
    explicit Pipe(std::vector<XformSpec> specs)
    {
        // Clears the log before opening, so the counts belong to this pipeline alone.
        testXformLog = {};
        EXPECT_EQ(ipOpen(static_cast<INT>(specs.size()), specs.data(), 0, &p), IP_DONE);
        EXPECT_EQ(ipSetInputTraits(p, &kTraits), IP_DONE);
    }
    ~Pipe() { ipClose(p); }

    // Feeds input in pieces of `chunk`, then ends it, reading with `room` bytes of
    // output per call; returns the output, and the last result in *last.
    std::vector<BYTE> run(const std::vector<BYTE>& input, size_t chunk, DWORD room, WORD* last = nullptr)
    {
        std::vector<BYTE> out;
        std::vector<BYTE> buf(room);
        size_t at = 0;
        WORD r = 0;
        // The guard turns a pipeline that never finishes into a failed comparison instead of a
        // hang.
        for (int guard = 0; guard < 100000 && !(r & (IP_DONE | IP_FATAL_ERROR)); ++guard) {
            const DWORD n = static_cast<DWORD>(std::min(chunk, input.size() - at));
            DWORD used = 0, next = 0, wrote = 0, pos = 0;
            // At the end of the input n is 0 and the pointer null, which ends the page. Further
            // calls of the same form fetch rows that did not fit into `room`.
            r = ipConvert(p, n, at < input.size() ? input.data() + at : nullptr, &used, &next, room,
                          buf.data(), &wrote, &pos);
            // Leaves before the position checks, which hold only for calls that succeeded.
            if (r & IP_FATAL_ERROR) break;
            // pos is where this call's bytes belong in the whole output. It equals the size so far
            // as long as no transform skips ahead.
            EXPECT_EQ(pos, out.size());
            out.insert(out.end(), buf.begin(), buf.begin() + wrote);
            at += used;
            // `next` is the input position the pipeline wants next, here just behind the bytes it
            // took.
            EXPECT_EQ(next, at);
        }
        if (last) *last = r;
        return out;
    }
};

// The output expected from k test transforms in a row, wrapping as a BYTE does.
std::vector<BYTE> plus(const std::vector<BYTE>& v, int k)
{
    std::vector<BYTE> r(v);
    for (BYTE& b : r) b = static_cast<BYTE>(b + k);
    return r;
}

TEST(Pipeline, ChainsOfOneToEightTransformsDeliverEveryRowInOrder)
{
    const std::vector<BYTE> input = counting(40);
    for (int n : {1, 2, 3, 8}) {
        SCOPED_TRACE(n);
        Pipe pipe(std::vector<XformSpec>(n, testSpec(4)));
        WORD r = 0;
        // Neither 7 bytes of input nor 5 of output is a multiple of the 4-byte row, so rows
        // straddle the calls on both sides.
        EXPECT_EQ(pipe.run(input, 7, 5, &r), plus(input, n));
        EXPECT_EQ(r, IP_DONE);
        ImageTraits in{}, out{};
        ASSERT_EQ(ipGetTraits(pipe.p, &in, &out), IP_DONE);
        // kTraits left the count unknown; 40 bytes in rows of 4 make it 10.
        EXPECT_EQ(in.lNumRows, 10);
        EXPECT_EQ(out.lNumRows, 10);
        EXPECT_EQ(testXformLog.created, n);
    }
    // Each Pipe resets the log, so this counts only the last chain of 8, destroyed when its Pipe
    // went out of scope.
    EXPECT_EQ(testXformLog.destroyed, 8);
}

TEST(Pipeline, OutputIsTheSameForAnyInputPiecesAndOutputRoom)
{
    const std::vector<BYTE> input = counting(36);
    const std::vector<BYTE> expected = plus(input, 2);
    for (size_t chunk : {1, 3, 36})
        // Room of 1000 and more takes the rows straight from the last transform.
        for (DWORD room : {1, 3, 4, 100, 1000, 5000}) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << " room " << room);
            Pipe pipe({testSpec(4), testSpec(4, 0, 2)});
            // The second transform repeats each row, so every 4-byte row stands twice in
            // succession: 36 bytes in, 72 out.
            std::vector<BYTE> twice;
            for (size_t i = 0; i < expected.size(); i += 4)
                for (int k = 0; k < 2; ++k) twice.insert(twice.end(), expected.begin() + i, expected.begin() + i + 4);
            EXPECT_EQ(pipe.run(input, chunk, room), twice);
        }
}

TEST(Pipeline, NullOutputCountsAndDropsTheRows)
{
    Pipe pipe({testSpec(4), testSpec(4, 0, 3)});
    const std::vector<BYTE> input = counting(8);
    DWORD used = 0, next = 0;
    // With a null output buffer the count and position pointers may be null as well. The result 0
    // means neither done nor failed.
    EXPECT_EQ(ipConvert(pipe.p, 8, input.data(), &used, &next, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(used, 8u);
    EXPECT_EQ(ipConvert(pipe.p, 0, nullptr, &used, &next, 0, nullptr, nullptr, nullptr), IP_DONE);
    ImageTraits out{};
    ASSERT_EQ(ipGetTraits(pipe.p, nullptr, &out), IP_DONE);
    // Two input rows, each repeated three times, though none was delivered.
    EXPECT_EQ(out.lNumRows, 6);
}

TEST(Pipeline, HeaderIsGatheredBeforeTheTraitsAreAsked)
{
    Pipe pipe({testSpec(4, 50)});
    // 50 bytes of header and two rows of 4.
    const std::vector<BYTE> input = counting(58);
    DWORD used = 0, next = 0, wrote = 0, pos = 0;
    std::vector<BYTE> out(100);
    EXPECT_EQ(ipConvert(pipe.p, 30, input.data(), &used, &next, 100, out.data(), &wrote, &pos), 0);
    EXPECT_EQ(used, 30u);
    // 30 bytes are taken but fall short of 50, so the transform has not seen the header yet.
    EXPECT_TRUE(testXformLog.headerAvail.empty());
    ImageTraits in{};
    // Until the header is complete there are no traits to report, and asking fails without harming
    // the pipeline: the next call converts.
    EXPECT_EQ(ipGetTraits(pipe.p, &in, nullptr), IP_FATAL_ERROR);
    EXPECT_EQ(ipConvert(pipe.p, 28, input.data() + 30, &used, &next, 100, out.data(), &wrote, &pos), 0);
    ASSERT_EQ(testXformLog.headerAvail.size(), 1u);
    // 58 bytes had arrived by then, yet the transform is handed only the 50 it asked for.
    EXPECT_EQ(testXformLog.headerAvail[0], 50u);
    EXPECT_EQ(wrote, 8u);  // the two rows behind the header
    EXPECT_EQ(out[0], input[50] + 1);
    EXPECT_EQ(next, 58u);

    // Input that ends before the header size is handed over as it is.
    Pipe shortPipe({testSpec(4, 50)});
    EXPECT_EQ(ipConvert(shortPipe.p, 20, input.data(), &used, &next, 100, out.data(), &wrote, &pos), 0);
    EXPECT_EQ(ipConvert(shortPipe.p, 0, nullptr, &used, &next, 100, out.data(), &wrote, &pos), IP_DONE);
    // Opening shortPipe cleared the log, so the one entry is its own: the 20 bytes that came
    // before the end of the input.
    EXPECT_EQ(testXformLog.headerAvail, std::vector<DWORD>{20});
}

TEST(Pipeline, OutputPositionThatSkipsAheadEndsTheCall)
{
    const std::vector<BYTE> input = counting(12);
    // The two sizes lie on either side of the 1000 bytes from which rows come straight from the
    // last transform, so both paths are covered.
    for (DWORD room : {100, 2000}) {
        SCOPED_TRACE(room);
        Pipe pipe({testSpec(4, 0, 1, kJumpsOutputPos)});
        DWORD used = 0, next = 0, wrote = 0, pos = 0;
        std::vector<BYTE> out(room);
        // The transform moves its output position on by 1000 after the first row. One call can
        // report only one position, so it must end after those 4 bytes.
        EXPECT_EQ(ipConvert(pipe.p, 12, input.data(), &used, &next, room, out.data(), &wrote, &pos), 0);
        EXPECT_EQ(pos, 0u);
        EXPECT_EQ(wrote, 4u);
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 4), plus({0, 1, 2, 3}, 1));
        // `used` is read for the count and pointer before the call overwrites it, so the input
        // resumes where the first call stopped.
        EXPECT_EQ(ipConvert(pipe.p, 12 - used, input.data() + used, &used, &next, room, out.data(), &wrote, &pos), 0);
        // 4 bytes written plus the gap of 1000.
        EXPECT_EQ(pos, 1004u);
        EXPECT_EQ(wrote, 8u);
        EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 8), plus({4, 5, 6, 7, 8, 9, 10, 11}, 1));
    }
}

TEST(Pipeline, InputAndOutputInOneCallerBufferComeOutAsFromTwo)
{
    // A mirror writes a row from its start while it reads it from its end:
    // rows taken where they lie and written where they go would meet.
    constexpr DWORD kWidth = 1024, kRows = 3;
    XformSpec mirror = XformSpecTemplates[kRotationTemplate];
    // Mirrors each row from left to right; with info[1] at 0 the rows keep their order.
    mirror.info[0] = 1;
    mirror.info[1] = 0;
    const ImageTraits traits = {kWidth, 8, 1, 300, 300, kRows, -1, -1};
    std::vector<BYTE> page(kWidth * kRows);
    // The term i / kWidth makes the rows differ. Without it they would be identical, because a row
    // advances i * 7 by 7168, a multiple of 256.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<BYTE>(i * 7 + i / kWidth);
    // Has to be worked out before the conversion, which overwrites page.
    std::vector<BYTE> expected;
    for (DWORD r = 0; r < kRows; ++r)
        for (DWORD i = kWidth; i-- > 0;) expected.push_back(page[r * kWidth + i]);

    IpPipeline* p = nullptr;
    ASSERT_EQ(ipOpen(1, &mirror, 0, &p), IP_DONE);
    ASSERT_EQ(ipSetInputTraits(p, &traits), IP_DONE);
    DWORD used = 0, next = 0, wrote = 0, pos = 0;
    // Input and output are the same buffer, and one call has room for the whole page, so it must
    // take and deliver all 3072 bytes.
    ipConvert(p, static_cast<DWORD>(page.size()), page.data(), &used, &next, static_cast<DWORD>(page.size()),
              page.data(), &wrote, &pos);
    EXPECT_EQ(used, page.size());
    EXPECT_EQ(wrote, page.size());
    EXPECT_EQ(page, expected);
    ipClose(p);
}

TEST(Pipeline, PageBreakTellsTheNextTransform)
{
    Pipe pipe({testSpec(4, 0, 1, kBreaksPage), testSpec(4)});
    WORD r = 0;
    pipe.run(counting(12), 12, 100, &r);
    EXPECT_EQ(r, IP_DONE);
    // The first break comes before the second transform exists.
    EXPECT_EQ(testXformLog.newPages, 2);
}

TEST(Pipeline, HooksSeeTheBytesWhereTheyLay)
{
    // The hooks are plain function pointers and cannot capture, so they reach this struct through
    // pHookContext. It is declared before the Pipe and so outlives it.
    struct Seen {
        std::vector<DWORD> inPos, outPos;
        std::vector<BYTE> in, out;
    } seen;
    XformSpec s = testSpec(4);
    s.pHookContext = &seen;
    s.pfnInputHook = [](IpPipeline*, const ImageTraits*, DWORD n, const BYTE* b, DWORD pos, void* c) {
        auto* v = static_cast<Seen*>(c);
        v->inPos.push_back(pos);
        v->in.insert(v->in.end(), b, b + n);
    };
    s.pfnOutputHook = [](IpPipeline*, const ImageTraits*, DWORD n, const BYTE* b, DWORD pos, void* c) {
        auto* v = static_cast<Seen*>(c);
        v->outPos.push_back(pos);
        v->out.insert(v->out.end(), b, b + n);
    };
    Pipe pipe({s});
    const std::vector<BYTE> input = counting(8);
    pipe.run(input, 8, 100);
    EXPECT_EQ(seen.in, input);
    EXPECT_EQ(seen.out, plus(input, 1));
    // Each hook runs once per row, with the position of that row in its own stream.
    EXPECT_EQ(seen.inPos, (std::vector<DWORD>{0, 4}));
    EXPECT_EQ(seen.outPos, (std::vector<DWORD>{0, 4}));
}

TEST(Pipeline, FailuresInsideConvertAreFatalAndFinal)
{
    // These chains pass ipOpen, which Pipe checks; their faults appear only while converting.
    struct Case {
        const char* name;
        std::vector<XformSpec> chain;
    };
    const Case cases[] = {
        {"transform reports more output than its room", {testSpec(4, 0, 1, kOverrunsRoom)}},
        {"second transform never gets a row", {testSpec(4, 0, 1, kSwallowsInput), testSpec(4)}},
        {"header size from a transform other than the first", {testSpec(4), testSpec(4, 8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe(c.chain);
        WORD r = 0;
        pipe.run(counting(8), 8, 100, &r);
        EXPECT_EQ(r, IP_FATAL_ERROR);
        DWORD used = 0, next = 0;
        // The failure sticks: even a call that merely ends the input is refused.
        EXPECT_EQ(ipConvert(pipe.p, 0, nullptr, &used, &next, 0, nullptr, nullptr, nullptr), IP_FATAL_ERROR);
    }
}

TEST(Pipeline, OpenRefusesBadArgumentsAndYieldsNoHandle)
{
    const XformSpec good = testSpec(4);
    // pXform is null in these three specs, so ipOpen has to look up the index: a slot without a
    // transform, one past the last slot, and a negative one.
    XformSpec emptySlot{};
    emptySlot.xformIndex = 0;
    XformSpec outsideTable{};
    outsideTable.xformIndex = kXformTableSlots;
    XformSpec negativeIndex{};
    negativeIndex.xformIndex = -1;
    // The same array serves count 9, which is refused, and count 8 below, which is the longest
    // chain allowed.
    std::vector<XformSpec> nine(9, good);
    struct Case {
        const char* name;
        INT count;
        const XformSpec* specs;
        INT extra;
        bool pipeGiven;
    } cases[] = {
        {"count 0", 0, &good, 0, true},
        {"count above 8", 9, nine.data(), 0, true},
        {"null specs", 1, nullptr, 0, true},
        {"null handle", 1, &good, 0, false},
        {"negative scratch", 1, &good, -1, true},
        {"empty table slot", 1, &emptySlot, 0, true},
        {"index past the table", 1, &outsideTable, 0, true},
        {"negative index", 1, &negativeIndex, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as null, so the check below finds any handle that a refused open stored.
        IpPipeline* p = nullptr;
        EXPECT_EQ(ipOpen(c.count, c.specs, c.extra, c.pipeGiven ? &p : nullptr), IP_FATAL_ERROR);
        EXPECT_EQ(p, nullptr);
    }
    IpPipeline* p = nullptr;
    ASSERT_EQ(ipOpen(8, nine.data(), 64, &p), IP_DONE);
    EXPECT_EQ(ipClose(p), IP_DONE);
    EXPECT_EQ(ipClose(nullptr), IP_FATAL_ERROR);
}

TEST(Pipeline, CallsRefuseMissingOutParameters)
{
    Pipe pipe({testSpec(4)});
    BYTE in[4] = {}, out[4] = {};
    DWORD a = 0, b = 0, c = 0;
    // Each of these calls leaves out one pointer. With an output buffer given, the written count
    // and the position are required too, unlike with a null buffer.
    EXPECT_EQ(ipConvert(pipe.p, 4, in, nullptr, &b, 4, out, &c, &a), IP_FATAL_ERROR);
    EXPECT_EQ(ipConvert(pipe.p, 4, in, &a, nullptr, 4, out, &c, &b), IP_FATAL_ERROR);
    EXPECT_EQ(ipConvert(pipe.p, 4, in, &a, &b, 4, out, nullptr, &c), IP_FATAL_ERROR);
    EXPECT_EQ(ipConvert(pipe.p, 4, in, &a, &b, 4, out, &c, nullptr), IP_FATAL_ERROR);
    EXPECT_EQ(ipConvert(nullptr, 4, in, &a, &b, 4, out, &c, &a), IP_FATAL_ERROR);
    // None of them touched the pipeline: it still converts.
    EXPECT_EQ(ipConvert(pipe.p, 4, in, &a, &b, 4, out, &c, &b), 0);
    // One whole row comes out of the 4 bytes offered, so the refused calls kept no input.
    EXPECT_EQ(c, 4u);
}

TEST(Pipeline, InputTraitsOnlyBeforeTheFirstConvertAndResolutionsInFixedPoint)
{
    Pipe pipe({testSpec(4)});
    ImageTraits t = kTraits;
    // A plain 300 is taken as whole dpi and shifted to 300 << 16, while 600 already in fixed point
    // stays as it is.
    t.lXResolution = 300;
    t.lYResolution = 0x10000 * 600;
    ASSERT_EQ(ipSetInputTraits(pipe.p, &t), IP_DONE);
    BYTE in[4] = {};
    DWORD used = 0, next = 0;
    // The first convert fixes the input traits, which is why the same ipSetInputTraits call that
    // passed above is refused at the end.
    ipConvert(pipe.p, 4, in, &used, &next, 0, nullptr, nullptr, nullptr);
    ImageTraits got{};
    ASSERT_EQ(ipGetTraits(pipe.p, &got, nullptr), IP_DONE);
    EXPECT_EQ(got.lXResolution, 300 << 16);
    EXPECT_EQ(got.lYResolution, 600 << 16);
    EXPECT_EQ(ipSetInputTraits(pipe.p, &t), IP_FATAL_ERROR);
}

TEST(Pipeline, XformInfoIsStoredAndAppliedOnRequest)
{
    Pipe pipe({testSpec(4), testSpec(4)});
    // The widest unsigned 32-bit value must arrive in the 64-bit info as 4294967295, not
    // sign-extended to -1.
    EXPECT_EQ(ipSetXformInfo(1, 5, 0xFFFFFFFFu, pipe.p), IP_DONE);
    EXPECT_EQ(ipApplyXformInfo(1, pipe.p), IP_DONE);  // not created yet: kept for creation
    EXPECT_TRUE(testXformLog.specs.empty());
    pipe.run(counting(4), 4, 100);
    // One entry per transform created, in chain order, so index 1 is the second transform with the
    // value stored before it existed.
    ASSERT_EQ(testXformLog.specs.size(), 2u);
    EXPECT_EQ(testXformLog.specs[1][5], 0xFFFFFFFFLL);

    EXPECT_EQ(ipSetXformInfo(0, 7, 9, pipe.p), IP_DONE);
    EXPECT_EQ(testXformLog.specs.size(), 2u);  // stored without telling the transform
    EXPECT_EQ(ipApplyXformInfo(0, pipe.p), IP_DONE);
    // Applying to a transform that already exists adds a third entry, which carries the new
    // info[7].
    ASSERT_EQ(testXformLog.specs.size(), 3u);
    EXPECT_EQ(testXformLog.specs[2][7], 9);

    // A chain of two accepts transforms 0 and 1 and info indexes 0 to 7; each pair is one step
    // outside one of these ranges.
    for (auto [x, i] : {std::pair{2, 0}, {-1, 0}, {0, 8}, {0, -1}})
        EXPECT_EQ(ipSetXformInfo(x, i, 1, pipe.p), IP_FATAL_ERROR) << x << "," << i;
    EXPECT_EQ(ipApplyXformInfo(2, pipe.p), IP_FATAL_ERROR);
    EXPECT_EQ(ipApplyXformInfo(0, nullptr), IP_FATAL_ERROR);
}

TEST(XformSpecTemplates, NameTheirSlotsAndValues)
{
    // The numbers are written out so that reordering the table or the templates fails here.
    EXPECT_EQ(XformSpecTemplates[kJpegDecodeTemplate].xformIndex, 7);
    EXPECT_EQ(XformSpecTemplates[kSyccTemplate].xformIndex, 12);
    EXPECT_EQ(XformSpecTemplates[kSyccTemplate].info[0], 2);
    EXPECT_EQ(XformSpecTemplates[kRotationTemplate].xformIndex, 18);
    EXPECT_EQ(XformSpecTemplates[kRotationTemplate].info[1], 1);
    EXPECT_EQ(XformSpecTemplates[kRealignmentTemplate].xformIndex, 19);
    for (const XformSpec& s : XformSpecTemplates) {
        // The templates carry no transform pointer, so ipOpen finds the transform by xformIndex,
        // and no hooks, which a caller adds to its own copy.
        EXPECT_EQ(s.pXform, nullptr);
        EXPECT_EQ(s.pfnInputHook, nullptr);
        EXPECT_EQ(s.pfnOutputHook, nullptr);
    }
}

} // namespace
