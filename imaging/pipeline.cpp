// The pipeline driver. It owns every buffer between the caller and the
// transforms: one input buffer in front of the first transform, one output
// buffer behind the last, and two row buffers that are swapped (never copied)
// to hand a row from one transform to the next.
#include "imaging/pipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/heap_buffer.h"
#include "imaging/imaging_limits.h"
#include "imaging/xform_table.h"

namespace {

//  State of one transform record:
//
//   New(0) --create, set-up--> Header(1) --traits known, IP_MORE_INPUT--> WantsInput(2)
//                                  \--traits known, no IP_MORE_INPUT--> HasOutput(3)
//   WantsInput(2) <--IP_MORE_INPUT / no IP_MORE_INPUT--> HasOutput(3)
//   WantsInput(2) --input ended--> Flushing(4)
//   WantsInput, HasOutput, Flushing --IP_DONE--> Finished(5)
enum XformState : LONG {
    kNew = 0,
    kHeader = 1,
    kWantsInput = 2,
    kHasOutput = 3,
    kFlushing = 4,
    kFinished = 5,
};

constexpr ImageTraits kUnknownTraits = {0, 0, 0, 0, 0, -1, -1, -1};

// True when an operation's answer is a plain success.
bool succeeded(WORD result)
{
    return (result & IP_DONE) && !(result & IP_FATAL_ERROR);
}

} // namespace

struct XformRecord {
    LONG state = kNew;
    XformOps* pXform = nullptr;
    XformHook pfnInputHook = nullptr;
    XformHook pfnOutputHook = nullptr;
    void* pHookContext = nullptr;
    XformInfo info = {};
    alignas(8) XformExtra extra = {};
    void* instance = nullptr;
    ImageTraits inTraits = kUnknownTraits;
    ImageTraits outTraits = kUnknownTraits;
    DWORD minInBytes = 0;   // first the header size, later the least input per call
    DWORD minOutBytes = 0;  // the most output one call produces
};

struct IpPipeline {
    HeapBuffer inBuf;
    DWORD inStart = 0;  // offset of the first unread byte
    DWORD inCount = 0;  // unread bytes
    DWORD inPos = 0;    // input stream position of the byte at inStart

    HeapBuffer outBuf;
    DWORD outStart = 0;    // offset of the first byte not yet handed out
    DWORD outPending = 0;  // bytes not yet handed out
    DWORD outPos = 0;      // output stream position of the byte at outStart

    HeapBuffer rowA;      // the row waiting for transform rowOwner
    HeapBuffer rowB;      // where a middle transform writes its next row
    DWORD rowCount = 0;   // bytes waiting in rowA
    INT rowOwner = -1;    // transform the waiting row is for; -1 when none

    XformRecord xforms[kMaxXforms];
    WORD numXforms = 0;
    DWORD check = 0;
    WORD resultMask = kPipelineResultMask;
    DWORD rowsIn = 0;
    DWORD rowsOut = 0;

    HeapBuffer callerScratch;
    bool failed = false;  // a call ended with IP_FATAL_ERROR; only ipClose is left

    IpPipeline() = default;
    IpPipeline(const IpPipeline&) = delete;
    IpPipeline& operator=(const IpPipeline&) = delete;

    ~IpPipeline()
    {
        for (XformRecord& r : xforms)
            if (r.instance) r.pXform->destroy(r.instance);
    }
};

namespace {

bool isLive(const IpPipeline* pipe)
{
    return pipe && pipe->check == kPipelineCheck;
}

WORD fail(IpPipeline& p)
{
    p.failed = true;
    return IP_FATAL_ERROR;
}

// State 0: creates and sets up transform x; false when any step fails.
bool setUp(IpPipeline& p, int x)
{
    XformRecord& r = p.xforms[x];
    if (x > 0) {
        const XformRecord& prev = p.xforms[x - 1];
        if (prev.state < kWantsInput) return false;
        r.inTraits = prev.outTraits;
    }
    if (!succeeded(r.pXform->create(&r.instance)) || !r.instance) return false;
    if (!succeeded(r.pXform->setInputTraits(r.instance, &r.inTraits))) return false;
    if (!succeeded(r.pXform->setSpec(r.instance, r.info, r.extra))) return false;
    if (!succeeded(r.pXform->getHeaderSize(r.instance, &r.minInBytes))) return false;
    if (x == 0) {
        r.minInBytes = std::max<DWORD>(r.minInBytes, 1);
        if (!p.inBuf.allocate(r.minInBytes)) return false;
        p.inStart = p.inCount = p.inPos = 0;
    } else if (r.minInBytes != 0) {
        return false;  // only the first transform reads a header
    }
    r.state = kHeader;
    return true;
}

// Traits are known: sizes the buffers around transform x once.
bool sizeBuffers(IpPipeline& p, int x)
{
    XformRecord& r = p.xforms[x];
    const bool first = x == 0;
    const bool last = x == p.numXforms - 1;
    if (r.pXform->getBufferSizes(r.instance, &r.minInBytes, &r.minOutBytes) & IP_FATAL_ERROR)
        return false;
    if (first) {
        HeapBuffer grown;
        if (!grown.allocate(std::max({r.minInBytes, kMinStreamBufferBytes, p.inCount}))) return false;
        std::memcpy(grown.data(), p.inBuf.data() + p.inStart, p.inCount);
        p.inBuf.swap(grown);
        p.inStart = 0;
    }
    const DWORD rowNeed = std::max(first ? 0 : r.minInBytes, last ? 0 : r.minOutBytes);
    if (rowNeed > p.rowA.size()) {
        HeapBuffer a, b;
        if (!a.allocate(rowNeed) || !b.allocate(rowNeed)) return false;
        if (p.rowCount) std::memcpy(a.data(), p.rowA.data(), p.rowCount);
        p.rowA.swap(a);
        p.rowB.swap(b);
    }
    if (last && !p.outBuf.allocate(std::max(r.minOutBytes, kMinStreamBufferBytes))) return false;
    return true;
}

// The transform to run next, or -1 when every transform has finished: the one
// a row waits for, else the one nearest the output that has output to give,
// else the earliest that is not finished.
int chooseXform(const IpPipeline& p)
{
    if (p.rowOwner >= 0) return p.rowOwner;
    for (int x = p.numXforms - 1; x >= 0; --x)
        if (p.xforms[x].state == kHasOutput) return x;
    for (int x = 0; x < p.numXforms; ++x)
        if (p.xforms[x].state != kFinished) return x;
    return -1;
}

// Bytes the last transform wrote into the caller's room at `at`: when they
// continue what this call handed out they count as handed out; else they are
// kept pending in the output buffer for a later call, as any output is.
void handOutLent(IpPipeline& p, DWORD produced, const BYTE* at, DWORD& outUsed, DWORD& outFirstPos, DWORD& room)
{
    if (outUsed == 0) outFirstPos = p.outPos;
    if (outUsed + outFirstPos != p.outPos) {
        std::memcpy(p.outBuf.data(), at, produced);
        return;
    }
    outUsed += produced;
    room -= produced;
    p.outPos += produced;
    p.outPending = 0;
}

// True when the caller's input and output share bytes: then every byte goes
// through the pipeline's own buffers, as a transform that reads its input
// where it lies could read what it just wrote.
bool callerBuffersOverlap(const BYTE* in, DWORD inAvail, const BYTE* out, DWORD outAvail)
{
    if (!in || !out) return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(in), b = reinterpret_cast<uintptr_t>(out);
    return a < b + outAvail && b < a + inAvail;
}

bool validIndex(const IpPipeline* pipe, INT xformIndex)
{
    return isLive(pipe) && xformIndex >= 0 && xformIndex < pipe->numXforms;
}

} // namespace

WORD ipOpen(INT count, const XformSpec* specs, INT extraBytes, IpPipeline** pipe)
{
    if (count <= 0 || count > kMaxXforms || !specs || !pipe || extraBytes < 0) return IP_FATAL_ERROR;
    std::unique_ptr<IpPipeline> p(new (std::nothrow) IpPipeline);
    if (!p) return IP_FATAL_ERROR;
    if (extraBytes > 0 && !p->callerScratch.allocate(static_cast<DWORD>(extraBytes))) return IP_FATAL_ERROR;
    for (INT i = 0; i < count; ++i) {
        const XformSpec& s = specs[i];
        XformRecord& r = p->xforms[i];
        r.pXform = s.pXform ? s.pXform : xformTableEntry(s.xformIndex);
        if (!r.pXform) return IP_FATAL_ERROR;
        r.pfnInputHook = s.pfnInputHook;
        r.pfnOutputHook = s.pfnOutputHook;
        r.pHookContext = s.pHookContext;
        std::memcpy(r.info, s.info, sizeof r.info);
        std::memcpy(r.extra, s.extra, sizeof r.extra);
    }
    p->numXforms = static_cast<WORD>(count);
    p->check = kPipelineCheck;
    *pipe = p.release();
    return IP_DONE;
}

WORD ipClose(IpPipeline* pipe)
{
    if (!isLive(pipe)) return IP_FATAL_ERROR;
    std::unique_ptr<IpPipeline> owned(pipe);
    owned->check = 0;
    return IP_DONE;
}

WORD ipSetInputTraits(IpPipeline* pipe, const ImageTraits* traits)
{
    if (!isLive(pipe) || !traits || pipe->xforms[0].state != kNew) return IP_FATAL_ERROR;
    ImageTraits t = *traits;
    // Below one in 16.16 fixed point the caller gave whole dots per inch.
    for (LONG* res : {&t.lXResolution, &t.lYResolution})
        if (*res < 0x10000) *res = static_cast<LONG>(static_cast<DWORD>(*res) << 16);
    pipe->xforms[0].inTraits = t;
    return IP_DONE;
}

WORD ipGetTraits(IpPipeline* pipe, ImageTraits* inTraits, ImageTraits* outTraits)
{
    if (!isLive(pipe) || pipe->numXforms < 1) return IP_FATAL_ERROR;
    const XformRecord& first = pipe->xforms[0];
    const XformRecord& last = pipe->xforms[pipe->numXforms - 1];
    if (inTraits && first.state < kWantsInput) return IP_FATAL_ERROR;
    if (outTraits && last.state < kWantsInput) return IP_FATAL_ERROR;
    if (inTraits) *inTraits = first.inTraits;
    if (outTraits) *outTraits = last.outTraits;
    return IP_DONE;
}

WORD ipSetXformInfo(INT xformIndex, INT infoIndex, DWORD value, IpPipeline* pipe)
{
    if (!validIndex(pipe, xformIndex) || infoIndex < 0 || infoIndex >= kXformInfoCount)
        return IP_FATAL_ERROR;
    pipe->xforms[xformIndex].info[infoIndex] = static_cast<LONGLONG>(value);
    return IP_DONE;
}

WORD ipApplyXformInfo(INT xformIndex, IpPipeline* pipe)
{
    if (!validIndex(pipe, xformIndex)) return IP_FATAL_ERROR;
    XformRecord& r = pipe->xforms[xformIndex];
    if (!r.instance) return IP_DONE;  // set up with the stored values when it is created
    return r.pXform->setSpec(r.instance, r.info, r.extra);
}

WORD ipConvert(IpPipeline* pipe, DWORD inAvail, const BYTE* pInput, DWORD* pInputUsed,
               DWORD* pInputNextPos, DWORD outAvail, BYTE* pOutput, DWORD* pOutputUsed,
               DWORD* pOutputPos)
{
    if (!isLive(pipe) || pipe->failed || pipe->numXforms < 1) return IP_FATAL_ERROR;
    if (!pInputUsed || !pInputNextPos) return IP_FATAL_ERROR;
    if (pOutput && (!pOutputUsed || !pOutputPos)) return IP_FATAL_ERROR;
    IpPipeline& p = *pipe;

    DWORD discardUsed = 0;
    DWORD discardPos = 0;
    DWORD& outUsed = pOutputUsed ? *pOutputUsed : discardUsed;
    DWORD& outFirstPos = pOutputPos ? *pOutputPos : discardPos;
    const bool discard = !pOutput;
    DWORD room = outAvail;
    const int lastIndex = p.numXforms - 1;

    *pInputUsed = 0;
    outUsed = 0;
    WORD flags = 0;
    const bool direct = !callerBuffersOverlap(pInput, inAvail, pOutput, outAvail);

    for (;;) {
        // Hand out pending output first, as long as it continues what this call wrote.
        if (outUsed == 0) outFirstPos = p.outPos;
        if (p.outPending > 0) {
            if (outUsed + outFirstPos != p.outPos) break;
            const DWORD n = discard ? p.outPending : std::min(p.outPending, room);
            if (!discard) {
                std::memcpy(pOutput + outUsed, p.outBuf.data() + p.outStart, n);
                room -= n;
            }
            outUsed += n;
            p.outStart += n;
            p.outPos += n;
            p.outPending -= n;
            if (p.outPending > 0) break;  // the caller's room is full
            p.outStart = 0;
        }

        const int x = chooseXform(p);
        if (x < 0) {
            *pInputUsed = inAvail;
            p.xforms[lastIndex].outTraits.lNumRows = static_cast<LONG>(p.rowsOut);
            p.xforms[0].inTraits.lNumRows = static_cast<LONG>(p.rowsIn);
            flags |= IP_DONE;
            break;
        }
        XformRecord& r = p.xforms[x];
        const bool first = x == 0;
        const bool last = x == lastIndex;

        if (r.state == kNew && !setUp(p, x)) return fail(p);

        if (r.state == kWantsInput) {
            const bool inputEnded = first ? (!pInput && p.inCount == 0)
                                          : (p.xforms[x - 1].state == kFinished && p.rowOwner < 0);
            if (inputEnded) r.state = kFlushing;
        }

        // Input bytes that the first transform reads where the caller holds
        // them, as if they had been copied into the empty input buffer.
        const BYTE* borrowed = nullptr;
        if (r.state == kHeader || r.state == kWantsInput) {
            if (!first) {
                if (p.rowOwner < 0 || p.rowCount == 0) return fail(p);
            } else if (pInput) {
                if (p.inBuf.size() - p.inStart < r.minInBytes) {
                    std::memmove(p.inBuf.data(), p.inBuf.data() + p.inStart, p.inCount);
                    p.inStart = 0;
                }
                const DWORD space = p.inBuf.size() - p.inStart - p.inCount;
                const DWORD n = std::min(space, inAvail - *pInputUsed);
                if (direct && p.inCount == 0 && n >= r.minInBytes)
                    borrowed = pInput + *pInputUsed;
                else
                    std::memcpy(p.inBuf.data() + p.inStart + p.inCount, pInput + *pInputUsed, n);
                p.inCount += n;
                *pInputUsed += n;
                if (p.inCount < r.minInBytes) break;  // more input needed
            }
        }

        if (last && r.state != kHeader && p.outPending > 0) return fail(p);

        const BYTE* in = first ? (borrowed ? borrowed : p.inBuf.data() + p.inStart) : p.rowA.data();
        DWORD inN = first ? p.inCount : p.rowCount;
        if (r.state == kFlushing) {
            in = nullptr;
            inN = 0;
        }
        // The last transform writes straight into the caller's room when the
        // whole of the output buffer's room fits there and nothing is pending:
        // the bytes are then where handing them out would have copied them.
        const bool lent = direct && last && !discard && r.state != kHeader && room >= p.outBuf.size();
        BYTE* out = lent ? pOutput + outUsed : last ? p.outBuf.data() : p.rowB.data();
        const DWORD outRoom = last ? p.outBuf.size() : p.rowB.size();

        DWORD used = 0;
        DWORD nextInPos = 0;
        DWORD produced = 0;
        DWORD producedPos = 0;
        const LONG stateBefore = r.state;
        const WORD res = stateBefore == kHeader
            ? r.pXform->getActualTraits(r.instance, inN, in, &used, &nextInPos, &r.inTraits, &r.outTraits)
            : r.pXform->convert(r.instance, inN, in, &used, &nextInPos, outRoom, out, &produced, &producedPos);
        if (res & IP_FATAL_ERROR) return fail(p);
        // A transform that claims more than it was given would corrupt the buffers.
        if (used > inN || produced > outRoom) return fail(p);

        if (used > 0 && r.pfnInputHook) r.pfnInputHook(&p, &r.inTraits, used, in, p.inPos, r.pHookContext);
        if (!first) {
            if (stateBefore == kWantsInput || used > 0) {
                p.rowOwner = -1;
                p.rowCount = 0;
            }
        } else if (stateBefore == kHeader || stateBefore == kWantsInput) {
            if (used == p.inCount) {
                p.inCount = 0;
                p.inStart = 0;
                p.inPos = nextInPos;
            } else {
                p.inCount -= used;
                p.inStart += used;
                p.inPos += used;
                if (p.inPos != nextInPos) {  // the transform wants input from elsewhere
                    p.inCount = 0;
                    p.inStart = 0;
                    p.inPos = nextInPos;
                }
                // What it left of borrowed bytes is buffered after all.
                if (borrowed) std::memcpy(p.inBuf.data() + p.inStart, borrowed + used, p.inCount);
            }
        }

        if (produced > 0) {
            if (r.pfnOutputHook) r.pfnOutputHook(&p, &r.outTraits, produced, out, producedPos, r.pHookContext);
            if (last) {
                p.outPos = producedPos;
                p.outStart = 0;
                p.outPending = produced;
                if (lent) handOutLent(p, produced, pOutput + outUsed, outUsed, outFirstPos, room);
            } else {
                if (p.rowOwner >= 0) return fail(p);
                p.rowOwner = x + 1;
                p.rowA.swap(p.rowB);
                p.rowCount = produced;
            }
        }

        if (stateBefore == kHeader) {
            if (res & IP_DONE) {
                if (!sizeBuffers(p, x)) return fail(p);
                r.state = (res & IP_MORE_INPUT) ? kWantsInput : kHasOutput;
            } else if (used == 0) {
                // Asked again with the same bytes it would answer the same:
                // wait for more input, or fail when none can come.
                if (!first || !pInput) return fail(p);
                break;
            }
            continue;
        }
        flags |= res & (IP_IN_ROW | IP_OUT_ROW | IP_PAGE_BREAK | IP_INPUT_ERROR);
        if (first && (res & IP_IN_ROW)) ++p.rowsIn;
        if (last && (res & IP_OUT_ROW)) ++p.rowsOut;
        if ((res & IP_PAGE_BREAK) && !last) {
            XformRecord& next = p.xforms[x + 1];
            if (next.instance) next.pXform->newPage(next.instance);
        }
        if (res & IP_DONE)
            r.state = kFinished;
        else if (r.state != kFlushing)
            r.state = (res & IP_MORE_INPUT) ? kWantsInput : kHasOutput;
    }

    *pInputNextPos = p.inPos + p.inCount;
    return flags & p.resultMask;
}
