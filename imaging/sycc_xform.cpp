// Colour-space transform: converts rows of 24-bit pixels between YCbCr, RGB,
// an 8-bit L*a*b* and lightness-hue-saturation, one pixel at a time through the
// shared tables; narrower rows pass through unchanged.
#include "imaging/sycc_convert.h"
#include "imaging/sycc_tables.h"
#include "imaging/imaging_limits.h"
#include "imaging/xform_row_bytes.h"
#include "imaging/xform_table.h"

#include <cstring>

namespace {

// The only depth that is converted; narrower pixels are copied.
constexpr LONG kConvertedPixelBits = 24;

// setInputTraits fills the traits and rowBytes, setSpec the mode, converter and gamma table.
// Neither reads the other's fields, so they may run in either order, but both must come before
// convert.
struct SyccInstance {
    static constexpr DWORD kCheck = kSyccCheck;
    DWORD check;
    ImageTraits inTraits;
    INT mode;
    SyccRowFn convertRow;  // null for a mode without a conversion
    BYTE gammaTable[256];
    DWORD rowBytes;
    DWORD rowsDone;
    DWORD inPos, outPos;
};

WORD sycc_create(void** instance)
{
    // Builds the shared tables now, so that the first row does not bear the cost.
    syccTables();
    return xformCreateInstance<SyccInstance>(instance);
}

WORD sycc_setInputTraits(void* instance, const ImageTraits* traits)
{
    SyccInstance* s = xformInstance<SyccInstance>(instance);
    // Depths under 24 bits are accepted because convert copies such rows.
    if (!s || !traits || traits->lPixelBits > kConvertedPixelBits) return IP_FATAL_ERROR;
    if (!xformRowBytes(*traits, &s->rowBytes)) return IP_FATAL_ERROR;
    s->inTraits = *traits;
    return IP_DONE;
}

WORD sycc_setSpec(void* instance, const LONGLONG* info, const BYTE* /*extra*/)
{
    SyccInstance* s = xformInstance<SyccInstance>(instance);
    if (!s || !info) return IP_FATAL_ERROR;
    // A gamma below zero has no curve; zero asks for the usual 2.2.
    if (info[1] < 0) return IP_FATAL_ERROR;
    s->mode = static_cast<INT>(info[0]);
    // A mode without a conversion is still accepted here: convert refuses it later, and only for
    // 24-bit rows.
    s->convertRow = syccRowConverter(s->mode);
    // info[1] is 16.16: 65536 is a gamma of 1 and 163840 is 2.5. The result is above 0, as the
    // divisions in syccBuildGammaTable require.
    const float g = info[1] == 0 ? 2.2f : static_cast<float>(info[1]) / 65536.0f;
    syccBuildGammaTable(s->mode, g, s->gammaTable);
    return IP_DONE;
}

WORD sycc_getActualTraits(void* instance, DWORD /*inAvail*/, const BYTE* /*input*/, DWORD* used,
                          DWORD* nextInPos, ImageTraits* inTraits, ImageTraits* outTraits)
{
    SyccInstance* s = xformInstance<SyccInstance>(instance);
    if (!s || !used || !nextInPos || !inTraits || !outTraits) return IP_FATAL_ERROR;
    *used = 0;
    *nextInPos = 0;
    *inTraits = s->inTraits;
    *outTraits = s->inTraits;
    // No header is read, so the answer needs no input and consumes none; the output keeps the
    // input's traits.
    return IP_DONE | IP_MORE_INPUT;
}

WORD sycc_getBufferSizes(void* instance, DWORD* minIn, DWORD* minOut)
{
    SyccInstance* s = xformInstance<SyccInstance>(instance);
    if (!s || !minIn || !minOut) return IP_FATAL_ERROR;
    *minIn = s->rowBytes;
    *minOut = s->rowBytes;
    return IP_DONE;
}

// Handles one row per call. A null input returns IP_DONE with nothing used; a short buffer fails
// before any counter moves. For the second row of 300 bytes, outPos is 300, where that row starts,
// while nextInPos is 600, just past it.
WORD sycc_convert(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
                  DWORD outAvail, BYTE* output, DWORD* produced, DWORD* outPos)
{
    SyccInstance* s = xformInstance<SyccInstance>(instance);
    if (!s || !used || !nextInPos || !produced || !outPos) return IP_FATAL_ERROR;
    *used = 0;
    *produced = 0;
    *nextInPos = s->inPos;
    *outPos = s->outPos;
    if (!input) return IP_DONE;
    const DWORD b = s->rowBytes;
    if (inAvail < b || outAvail < b || !output) return IP_FATAL_ERROR;
    if (s->inTraits.lPixelBits == kConvertedPixelBits) {
        if (!s->convertRow) return IP_FATAL_ERROR;
        s->convertRow(s->gammaTable, input, output, static_cast<DWORD>(s->inTraits.lRowPixels));
    } else {
        // memmove also allows output to overlap input, which the converters do not.
        std::memmove(output, input, b);
    }
    *used = b;
    *produced = b;
    s->inPos += b;
    s->outPos += b;
    *nextInPos = s->inPos;
    ++s->rowsDone;
    return IP_MORE_INPUT | IP_IN_ROW | IP_OUT_ROW;
}

// Only the instance is checked: positions, row count and settings carry on into the next page.
WORD sycc_newPage(void* instance)
{
    return xformInstance<SyccInstance>(instance) ? IP_DONE : IP_FATAL_ERROR;
}

} // namespace

XformOps syccXform = {
    .create = sycc_create,
    .setInputTraits = sycc_setInputTraits,
    .setSpec = sycc_setSpec,
    .getHeaderSize = xform_getHeaderSizeNone,
    .getActualTraits = sycc_getActualTraits,
    .getBufferSizes = sycc_getBufferSizes,
    .convert = sycc_convert,
    .newPage = sycc_newPage,
    .insertData = xform_insertDataUnsupported,
    .destroy = xformDestroyInstance<SyccInstance>,
};
