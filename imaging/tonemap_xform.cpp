// Tone-table transform: maps every sample of a row through a lookup table, one
// table or three in turn: a caller's table, the identity, a gamma curve, a
// threshold, a bit reversal, a clipped ramp, or 16-bit tables for 16-bit
// samples. Every table is built when the parameters are set, none per row.
#include "imaging/bit_reversal.h"
#include "imaging/byte_lookup.h"
#include "imaging/malloc_ptr.h"
#include "imaging/imaging_limits.h"
#include "imaging/xform_row_bytes.h"
#include "imaging/xform_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Table kinds carried in info[0].
enum TonemapKind : BYTE {
    kCallerTable = 0,
    kIdentity = 1,
    kGamma = 2,
    kThreshold = 3,
    kReversedBits = 4,
    kCallerTables3 = 5,
    kClippedRamp = 6,
    kCallerTable16 = 7,
    kCallerTables16x3 = 8,
};

constexpr int kMaxTables = kLookupTableCycle;

// A 16-bit table is indexed by the top 12 bits of a sample; one more entry,
// repeating the last, serves the interpolation at the top.
constexpr DWORD kTable16Entries = 4096;

struct TonemapInstance {
    static constexpr DWORD kCheck = kTonemapCheck;
    DWORD check;
    ImageTraits inTraits;
    BYTE kind;
    BYTE tables8[kMaxTables][256];  // with use16, derived from tables16 for byte samples
    MallocPtr<uint16_t> tables16[kMaxTables];
    bool use16;
    DWORD tableCount;
    DWORD rowBytes;
    LookupFn lookupBytes;  // chosen with the traits, not per row
    DWORD rowsDone, inPos, outPos;
};

bool hasWordSamples(const ImageTraits& t)
{
    return t.lPixelBits == 16 || t.lPixelBits == 48;
}

// A fresh 16-bit table in slot k, filled from `entries` (4096 values) when given.
uint16_t* newTable16(TonemapInstance& tm, int k, const uint16_t* entries)
{
    tm.tables16[k] = mallocArray<uint16_t>(kTable16Entries + 1);
    uint16_t* t = tm.tables16[k].get();
    if (!t) return nullptr;
    if (entries) {
        std::memcpy(t, entries, kTable16Entries * sizeof *t);
        t[kTable16Entries] = t[kTable16Entries - 1];
    }
    return t;
}

const BYTE* pointerParam(LONGLONG v)
{
    return reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(v));
}

bool buildGamma(TonemapInstance& tm, DWORD p)
{
    const double g = p / 65536.0;
    if (!(g > 0.0 && g < kTonemapMaxGamma)) return false;
    const float e = static_cast<float>(1.0 / g);
    if (hasWordSamples(tm.inTraits)) {
        uint16_t* t = newTable16(tm, 0, nullptr);
        if (!t) return false;
        for (DWORD i = 0; i < kTable16Entries; ++i)
            t[i] = static_cast<uint16_t>(std::pow(static_cast<float>(i) / 4095.0f, e) * 65535.0f + 0.5f);
        t[kTable16Entries] = t[kTable16Entries - 1];
        tm.use16 = true;
    } else {
        for (int i = 0; i < 256; ++i)
            tm.tables8[0][i] = static_cast<BYTE>(std::pow(static_cast<float>(i) / 255.0f, e) * 255.0f + 0.5f);
    }
    return true;
}

bool buildRamp(TonemapInstance& tm, DWORD p)
{
    const DWORD lo = p >> 16, hi = p & 0xFFFF;
    if (lo + hi > 256) return false;
    BYTE* t = tm.tables8[0];
    std::fill(t, t + lo, BYTE{0});
    std::fill(t + 256 - hi, t + 256, BYTE{255});
    const DWORD step = 0xFF0000 / (257 - hi - lo);
    DWORD s = 0x8000;
    for (DWORD i = lo; i < 256 - hi; ++i) {
        s += step;
        t[i] = static_cast<BYTE>(s >> 16);
    }
    return true;
}

// Builds the tables of `kind`; false for a refused parameter or no memory.
bool buildTables(TonemapInstance& tm, BYTE kind, const LONGLONG* info)
{
    const bool valueFits = info[1] >= 0 && info[1] <= LONGLONG{0xFFFFFFFF};
    const DWORD p = static_cast<DWORD>(info[1]);
    const BYTE* ptr[kMaxTables] = {pointerParam(info[1]), pointerParam(info[2]), pointerParam(info[3])};
    switch (kind) {
    case kCallerTable:
        if (!ptr[0]) return false;
        std::memcpy(tm.tables8[0], ptr[0], 256);
        return true;
    case kIdentity:
        for (int i = 0; i < 256; ++i) tm.tables8[0][i] = static_cast<BYTE>(i);
        return true;
    case kGamma: return valueFits && buildGamma(tm, p);
    case kThreshold:
        if (!valueFits || p < 1 || p > 255) return false;
        for (DWORD i = 0; i < 256; ++i) tm.tables8[0][i] = i < p ? 0 : 255;
        return true;
    case kReversedBits: std::copy(kBitReversal.begin(), kBitReversal.end(), tm.tables8[0]); return true;
    case kCallerTables3:
        if (!ptr[0] || !ptr[1] || !ptr[2]) return false;
        for (int k = 0; k < kMaxTables; ++k) std::memcpy(tm.tables8[k], ptr[k], 256);
        tm.tableCount = kMaxTables;
        return true;
    case kClippedRamp: return valueFits && buildRamp(tm, p);
    case kCallerTable16:
    case kCallerTables16x3: {
        const int n = kind == kCallerTable16 ? 1 : kMaxTables;
        for (int k = 0; k < n; ++k)
            if (!ptr[k] || !newTable16(tm, k, reinterpret_cast<const uint16_t*>(ptr[k]))) return false;
        tm.use16 = true;
        tm.tableCount = static_cast<DWORD>(n);
        return true;
    }
    default: return false;
    }
}

// Byte samples go through tables8 alone: with 16-bit tables in use, tables8
// holds the high bytes of their entries at 16 x s, so that a byte sample
// still costs one lookup.
void deriveByteTables(TonemapInstance& tm)
{
    for (DWORD k = 0; k < tm.tableCount; ++k)
        for (int s = 0; s < 256; ++s) tm.tables8[k][s] = static_cast<BYTE>(tm.tables16[k][16 * s] >> 8);
}

WORD tonemap_setInputTraits(void* instance, const ImageTraits* traits)
{
    TonemapInstance* tm = xformInstance<TonemapInstance>(instance);
    if (!tm || !traits || !xformRowBytes(*traits, &tm->rowBytes)) return IP_FATAL_ERROR;
    tm->inTraits = *traits;
    tm->lookupBytes = lookupBytesKernel();
    return IP_DONE;
}

WORD tonemap_setSpec(void* instance, const LONGLONG* info, const BYTE* /*extra*/)
{
    TonemapInstance* tm = xformInstance<TonemapInstance>(instance);
    if (!tm || !info) return IP_FATAL_ERROR;
    tm->tableCount = 1;
    tm->use16 = false;
    // Tables of an earlier call are freed before new ones are made.
    for (MallocPtr<uint16_t>& t : tm->tables16) t.reset();
    if (info[0] < 0 || info[0] > kCallerTables16x3) return IP_FATAL_ERROR;
    tm->kind = static_cast<BYTE>(info[0]);
    if (!buildTables(*tm, tm->kind, info)) return IP_FATAL_ERROR;
    if (tm->use16) deriveByteTables(*tm);
    return IP_DONE;
}

WORD tonemap_getActualTraits(void* instance, DWORD /*inAvail*/, const BYTE* /*input*/, DWORD* used,
                             DWORD* nextInPos, ImageTraits* inTraits, ImageTraits* outTraits)
{
    TonemapInstance* tm = xformInstance<TonemapInstance>(instance);
    if (!tm || !used || !nextInPos || !inTraits || !outTraits) return IP_FATAL_ERROR;
    *used = 0;
    *nextInPos = 0;
    *inTraits = tm->inTraits;
    *outTraits = tm->inTraits;
    return IP_DONE | IP_MORE_INPUT;
}

WORD tonemap_getBufferSizes(void* instance, DWORD* minIn, DWORD* minOut)
{
    TonemapInstance* tm = xformInstance<TonemapInstance>(instance);
    if (!tm || !minIn || !minOut) return IP_FATAL_ERROR;
    *minIn = tm->rowBytes;
    *minOut = tm->rowBytes;
    return IP_DONE;
}

// Sample k of a row takes table k mod tableCount: the tables are walked in
// turn, whole pixels at a time, so that no sample needs the remainder.
template <class MapOne>
void mapCycling(DWORD samples, DWORD tableCount, MapOne mapOne)
{
    DWORD i = 0;
    if (tableCount == kMaxTables) {
        for (; i + kMaxTables <= samples; i += kMaxTables) {
            mapOne(i, 0);
            mapOne(i + 1, 1);
            mapOne(i + 2, 2);
        }
        for (DWORD k = 0; i < samples; ++i, ++k) mapOne(i, k);
    } else {
        for (; i < samples; ++i) mapOne(i, 0);
    }
}

// A 16-bit sample through a 16-bit table: t[j] and the step to t[j + 1]
// weighted by the low four bits.
inline uint16_t mapWord16(const uint16_t* t, uint16_t s)
{
    const int j = s >> 4;
    return static_cast<uint16_t>(t[j] + (((t[j + 1] - t[j]) * (s & 15)) >> 4));
}

// A 16-bit sample through a byte table: the entries of its high byte and the
// next one, blended by its low byte.
inline uint16_t mapWord8(const BYTE* t, uint16_t s)
{
    const int a = t[s >> 8], b = t[std::min((s >> 8) + 1, 255)];
    return static_cast<uint16_t>(a * 256 + (b - a) * (s & 255));
}

// Samples are in the machine's byte order and need not be aligned.
template <class Map>
void mapWords(const TonemapInstance& tm, const BYTE* in, BYTE* out, Map map)
{
    mapCycling(tm.rowBytes / 2, tm.tableCount, [&](DWORD i, DWORD k) {
        uint16_t s;
        std::memcpy(&s, in + 2 * i, sizeof s);
        s = map(k, s);
        std::memcpy(out + 2 * i, &s, sizeof s);
    });
}

void mapRow(const TonemapInstance& tm, const BYTE* in, BYTE* out)
{
    const DWORD n = tm.rowBytes;
    if (tm.kind == kIdentity) {
        std::memcpy(out, in, n);
    } else if (hasWordSamples(tm.inTraits) && tm.use16) {
        mapWords(tm, in, out, [&](DWORD k, uint16_t s) { return mapWord16(tm.tables16[k].get(), s); });
    } else if (hasWordSamples(tm.inTraits)) {
        mapWords(tm, in, out, [&](DWORD k, uint16_t s) { return mapWord8(tm.tables8[k], s); });
    } else {
        const bool three = tm.tableCount == kMaxTables;
        const BYTE* const t[kMaxTables] = {tm.tables8[0], tm.tables8[three ? 1 : 0], tm.tables8[three ? 2 : 0]};
        tm.lookupBytes(t, in, out, n);
    }
}

WORD tonemap_convert(void* instance, DWORD inAvail, const BYTE* input, DWORD* used, DWORD* nextInPos,
                     DWORD outAvail, BYTE* output, DWORD* produced, DWORD* outPos)
{
    TonemapInstance* tm = xformInstance<TonemapInstance>(instance);
    if (!tm || !used || !nextInPos || !produced || !outPos) return IP_FATAL_ERROR;
    *used = 0;
    *produced = 0;
    *nextInPos = tm->inPos;
    *outPos = tm->outPos;
    if (!input) return IP_DONE;
    if (inAvail < tm->rowBytes || outAvail < tm->rowBytes || !output) return IP_FATAL_ERROR;
    mapRow(*tm, input, output);
    *used = *produced = tm->rowBytes;
    tm->inPos += tm->rowBytes;
    tm->outPos += tm->rowBytes;
    *nextInPos = tm->inPos;
    ++tm->rowsDone;
    return IP_MORE_INPUT | IP_IN_ROW | IP_OUT_ROW;
}

WORD tonemap_newPage(void* instance)
{
    return xformInstance<TonemapInstance>(instance) ? IP_DONE : IP_FATAL_ERROR;
}

} // namespace

XformOps tonemapXform = {
    .create = xformCreateInstance<TonemapInstance>,
    .setInputTraits = tonemap_setInputTraits,
    .setSpec = tonemap_setSpec,
    .getHeaderSize = xform_getHeaderSizeNone,
    .getActualTraits = tonemap_getActualTraits,
    .getBufferSizes = tonemap_getBufferSizes,
    .convert = tonemap_convert,
    .newPage = tonemap_newPage,
    .insertData = xform_insertDataUnsupported,
    .destroy = xformDestroyInstance<TonemapInstance>,
};
