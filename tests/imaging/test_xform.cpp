/*
 * Implements a transform that adds one to each input byte, hands out each row a chosen number of
 * times and can misbehave on request. setSpec fixes the row size, header size, repeat count and
 * fault, and convert then works from the copy of the row and the positions kept in the instance.
 * Creations, specs, header calls, page starts and destructions are recorded in testXformLog for a
 * test to inspect.
 */
#include "tests/imaging/test_xform.h"

#include <algorithm>
#include <vector>

// Shared by all instances and not cleared here, so counts add up across them.
TestXformLog testXformLog;

namespace {

struct TestInstance {
    static constexpr DWORD kCheck = 0x7E57C0DE;
    DWORD check;
    ImageTraits traits;
    DWORD rowBytes, headerBytes, repeats, pending;
    int fault;
    // inPos starts after the header; outPos counts the bytes handed out. newPage resets neither.
    DWORD inPos, outPos, rows;
    std::vector<BYTE> lastRow;
};

WORD create(void** instance)
{
    WORD r = xformCreateInstance<TestInstance>(instance);
    if (r == IP_DONE) ++testXformLog.created;
    return r;
}

WORD setInputTraits(void* instance, const ImageTraits* traits)
{
    TestInstance* t = xformInstance<TestInstance>(instance);
    if (!t || traits->lRowPixels <= 0) return IP_FATAL_ERROR;
    t->traits = *traits;
    return IP_DONE;
}

WORD setSpec(void* instance, const LONGLONG* info, const BYTE*)
{
    TestInstance* t = xformInstance<TestInstance>(instance);
    if (!t) return IP_FATAL_ERROR;
    testXformLog.specs.emplace_back(info, info + kXformInfoCount);
    t->rowBytes = static_cast<DWORD>(info[0]);
    t->headerBytes = static_cast<DWORD>(info[1]);
    // A repeat count of 0 is raised to 1. Otherwise pending would start at 0 and its decrement in
    // convert would wrap to 4294967295.
    t->repeats = std::max<DWORD>(1, static_cast<DWORD>(info[2]));
    t->fault = static_cast<int>(info[3]);
    return IP_DONE;
}

WORD getHeaderSize(void* instance, DWORD* bytes)
{
    TestInstance* t = xformInstance<TestInstance>(instance);
    if (!t) return IP_FATAL_ERROR;
    *bytes = t->headerBytes;
    return IP_DONE;
}

WORD getActualTraits(void* instance, DWORD inAvail, const BYTE*, DWORD* used, DWORD* nextInPos,
                     ImageTraits* inTraits, ImageTraits* outTraits)
{
    TestInstance* t = xformInstance<TestInstance>(instance);
    if (!t) return IP_FATAL_ERROR;
    // Takes no more than is available: a header of 4 with 10 bytes at hand uses 4, and input
    // positions go on from there.
    testXformLog.headerAvail.push_back(inAvail);
    *used = std::min(inAvail, t->headerBytes);
    *nextInPos = t->inPos = *used;
    *inTraits = *outTraits = t->traits;
    return IP_DONE | IP_MORE_INPUT;
}

WORD getBufferSizes(void* instance, DWORD* minIn, DWORD* minOut)
{
    TestInstance* t = xformInstance<TestInstance>(instance);
    if (!t) return IP_FATAL_ERROR;
    *minIn = *minOut = t->rowBytes;
    return IP_DONE;
}

WORD convert(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
             DWORD outAvail, BYTE* output, DWORD* produced, DWORD* outPos)
{
    TestInstance* t = xformInstance<TestInstance>(instance);
    if (!t) return IP_FATAL_ERROR;
    *used = *produced = 0;
    *outPos = t->outPos;
    *nextInPos = t->inPos;
    WORD result = IP_MORE_INPUT;
    // Copies still due go out before new input is read, so a null input ends the work only once
    // none are pending.
    if (t->pending == 0) {
        if (!input) return IP_DONE;
        if (inAvail == 0) return IP_MORE_INPUT;
        // A final piece shorter than a row is accepted and comes out at that length.
        const DWORD n = std::min(inAvail, t->rowBytes);
        t->lastRow.assign(input, input + n);
        // The increment wraps, so 255 becomes 0.
        for (BYTE& b : t->lastRow) ++b;
        *used = n;
        t->inPos += n;
        *nextInPos = t->inPos;
        result |= IP_IN_ROW;
        // The row counts as consumed, but pending stays 0 and nothing comes out for it.
        if (t->fault == kSwallowsInput) return result;
        t->pending = t->repeats;
    }
    const DWORD n = static_cast<DWORD>(t->lastRow.size());
    if (n > outAvail) return IP_FATAL_ERROR;
    std::copy(t->lastRow.begin(), t->lastRow.end(), output);
    ++t->rows;
    // With rows of 4 bytes, the second is reported at 1004 instead of 4.
    if (t->fault == kJumpsOutputPos && t->rows == 2) t->outPos += 1000;
    *outPos = t->outPos;
    *produced = t->fault == kOverrunsRoom ? outAvail + 1 : n;
    t->outPos += n;
    // With 3 repeats, the first two calls return without IP_MORE_INPUT and the third asks for the
    // next row.
    if (--t->pending > 0) result &= ~IP_MORE_INPUT;
    if (t->fault == kBreaksPage) result |= IP_PAGE_BREAK;
    return result | IP_OUT_ROW;
}

WORD newPage(void* instance)
{
    if (!xformInstance<TestInstance>(instance)) return IP_FATAL_ERROR;
    ++testXformLog.newPages;
    return IP_DONE;
}

WORD destroy(void* instance)
{
    WORD r = xformDestroyInstance<TestInstance>(instance);
    // Counted on success, as in create, so matching totals mean that each instance made was also
    // destroyed.
    if (r == IP_DONE) ++testXformLog.destroyed;
    return r;
}

} // namespace

// Designated initialisers must follow the order in which XformOps declares its members.
XformOps testXform = {
    .create = create,
    .setInputTraits = setInputTraits,
    .setSpec = setSpec,
    .getHeaderSize = getHeaderSize,
    .getActualTraits = getActualTraits,
    .getBufferSizes = getBufferSizes,
    .convert = convert,
    .newPage = newPage,
    .insertData = xform_insertDataUnsupported,
    .destroy = destroy,
};
