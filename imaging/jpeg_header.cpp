// The header reader. Segments are read in wire order, each field beside its
// check; every read is bounded by the segment, and every segment by the bytes
// given.
#include "imaging/jpeg_header.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/jpeg_marker.h"
#include "imaging/jpeg_tables.h"

namespace {

// The bytes of one segment after its length field.
struct Segment {
    // Unread bytes are [p, end) inside the caller's input; nothing is copied or owned. p must
    // never pass end, because left() would then wrap to a huge DWORD and disarm the length checks
    // built on it.
    const BYTE* p;
    const BYTE* end;

    DWORD left() const { return static_cast<DWORD>(end - p); }
    // The type of the destination picks one or two bytes. On a short segment nothing is consumed
    // and v keeps its old value, so callers that ignore the result must have checked the segment
    // length first.
    bool take(BYTE& v)
    {
        if (p >= end) return false;
        v = *p++;
        return true;
    }
    bool take(WORD& v)
    {
        if (left() < 2) return false;
        v = bigEndian16(p);
        p += 2;
        return true;
    }
};

// Opens the segment whose length field stands at p and moves p past it.
JpegError openSegment(const BYTE*& p, const BYTE* end, Segment& seg, WORD& length)
{
    // The tests compare the distance to end rather than forming p + length first, so no pointer
    // beyond the input is ever made. p moves only on success.
    if (end - p < 2) return kJpegSyntax;
    length = bigEndian16(p);
    if (length < 2 || length > kJpegMaxSegmentBytes) return kJpegSyntax;  // counts itself
    if (static_cast<DWORD>(end - p) < length) return kJpegSyntax;         // runs past the data
    // The length counts its own two bytes: a length of 4 leaves a body of 2 bytes, and a length of
    // 2 an empty one.
    seg = {p + 2, p + length};
    p += length;
    return kJpegOk;
}

void setResolution(ImageTraits& t, DWORD dpi)
{
    // Resolutions are held as 16.16 fixed point, so 200 dpi is stored as 200 * 65536 = 13107200.
    t.lXResolution = t.lYResolution = static_cast<LONG>(dpi << 16);
}

bool validFactor(int f)
{
    // A zero factor has to be refused here, since a 4-bit field can carry 0 to 15 and the baseline
    // range is 1 to 4.
    return f >= 1 && f <= 4;
}

// T.81 B.2.2.
JpegError readFrame(JpegDecoder& d, BYTE code, Segment& seg, WORD length)
{
    BYTE precision = 0, nf = 0;
    WORD height = 0, width = 0;
    if (!seg.take(precision) || !seg.take(height) || !seg.take(width) || !seg.take(nf)) return kJpegSyntax;
    // Two length bytes, six fixed bytes and three per component: three components need 17. The
    // exact match is what lets the loop below ignore the results of take(). It comes before the
    // frame type test, so a malformed frame of another type reports kJpegSyntax and a well-formed
    // one kJpegUnsupported.
    if (nf == 0 || length != 3 * nf + 8) return kJpegSyntax;
    if (code != kMarkerSof0 && code != kMarkerSof1) return kJpegUnsupported;
    // nf must be bounded before the loop, which uses it to index the per-component arrays.
    if (precision != 8 || nf > kJpegMaxComponents) return kJpegUnsupported;
    if (width == 0) return kJpegSyntax;
    d.numComponents = nf;
    d.maxHSamp = d.maxVSamp = 1;
    for (int c = 0; c < nf; ++c) {
        BYTE id = 0, factors = 0, tq = 0;
        seg.take(id);  // identifiers are not used: every scan carries all components in frame order
        seg.take(factors);
        seg.take(tq);
        // The high nibble is horizontal and the low one vertical: 0x21 gives h = 2, v = 1.
        const int h = factors >> 4;
        const int v = factors & 15;
        if (!validFactor(h) || !validFactor(v) || tq > 3) return kJpegSyntax;
        d.hSamp[c] = h;
        d.vSamp[c] = v;
        d.quantSel[c] = tq;
        d.maxHSamp = std::max(d.maxHSamp, h);
        d.maxVSamp = std::max(d.maxVSamp, v);
    }
    // A lone component is coded one block per MCU whatever its factors (T.81 A.2.2).
    if (nf == 1) d.hSamp[0] = d.vSamp[0] = d.maxHSamp = d.maxVSamp = 1;
    d.traits.lRowPixels = width;
    // A height of 0 means the line count comes later in a DNL segment; -1 marks it as unknown
    // until readDnl stores the real count.
    d.traits.lNumRows = height ? height : -1;
    d.traits.lComponents = nf;
    d.traits.lPixelBits = 8 * nf;
    d.frameSeen = true;
    return kJpegOk;
}

// T.81 B.2.3: one interleaved scan over every frame component, in frame order.
JpegError readScan(JpegDecoder& d, Segment& seg, WORD length)
{
    // The component count and quantisation selectors used below come from the frame, so the frame
    // has to be read first.
    if (!d.frameSeen) return kJpegSyntax;
    // Two length bytes, the count, two bytes per component and three closing bytes: 12 for three
    // components. Matching it keeps the unchecked reads below within the segment; the three
    // closing bytes are not looked at.
    if (length != 2 * d.numComponents + 6) return kJpegSyntax;
    seg.p += 1;  // the scan's own component count
    for (int c = 0; c < d.numComponents; ++c) {
        const BYTE tables = seg.p[1];
        seg.p += 2;
        d.dcSel[c] = tables >> 4;
        d.acSel[c] = tables & 15;
        // Selectors are nibbles and can reach 15, so this range test must stay ahead of the table
        // lookups that index with them.
        if (d.dcSel[c] > 3 || d.acSel[c] > 3) return kJpegSyntax;
        if (!d.dcTables[d.dcSel[c]] || !d.acTables[d.acSel[c]] || !d.quantDefined[d.quantSel[c]])
            return kJpegSyntax;  // a table the scan needs was never defined
    }
    return kJpegOk;
}

// Scales base quantisation values in and installs them as table t.
void installQuant(JpegDecoder& d, int t, const WORD q[64])
{
    // Both the DQT reader and the short header install through here, so the scaled table and its
    // defined flag are set together; readScan relies on the flag.
    scaleQuantTable(q, d.quantTables[t]);
    d.quantDefined[t] = true;
}

// T.81 B.2.4.1.
JpegError readQuant(JpegDecoder& d, Segment& seg)
{
    // One segment may hold several tables, each a selector byte and 64 values, hence 65 bytes a
    // round.
    while (seg.left() > 0) {
        if (seg.left() < 65) return kJpegSyntax;
        BYTE pq = 0;
        seg.take(pq);
        // The high nibble is the element precision; only 8-bit entries (0) are taken, into slots 0
        // to 3.
        if ((pq >> 4) != 0 || (pq & 15) > 3) return kJpegUnsupported;
        WORD q[64];
        for (WORD& e : q) e = *seg.p++;
        installQuant(d, pq & 15, q);
    }
    return kJpegOk;
}

// An existing table's storage is reused, so a later definition of the same slot replaces the
// earlier one. If the build fails the slot is emptied, which makes it count as undefined instead
// of leaving a half-built table. A failed allocation is reported as kJpegSyntax.
JpegError installHuff(std::unique_ptr<HuffTable>& slot, int lookupBits, const BYTE counts[16], const BYTE* values)
{
    if (!slot) {
        slot.reset(new (std::nothrow) HuffTable);
        if (!slot) return kJpegSyntax;
    }
    const JpegError e = buildHuffTable(*slot, lookupBits, counts, values);
    if (e != kJpegOk)
        slot.reset();
    else
        buildFastValues(*slot);
    return e;
}

// DC magnitude categories above this cannot be received (T.81 F.1.2.1).
constexpr BYTE kMaxDcCategory = 15;

// T.81 B.2.4.2.
JpegError readHuff(JpegDecoder& d, Segment& seg)
{
    // A table takes one selector byte, 16 counts and at least one value, so 18 bytes are the least
    // worth reading. A remainder of 1 to 17 bytes ends the loop and fails the final test.
    while (seg.left() > 17) {
        BYTE tc = 0;
        seg.take(tc);
        const int cls = tc >> 4;
        const int th = tc & 15;
        if (th > 3) return kJpegUnsupported;
        const BYTE* counts = seg.p;
        seg.p += 16;
        DWORD total = 0;
        // The 16 counts give the number of codes of each length 1 to 16, and their sum is the
        // number of value bytes that follow. It can reach 16 * 255 = 4080, so it is checked
        // against both the table capacity and the segment before values is used.
        for (int i = 0; i < 16; ++i) total += counts[i];
        if (total > kMaxHuffValues || total > seg.left()) return kJpegSyntax;
        const BYTE* values = seg.p;
        seg.p += total;
        if (cls == 0) {
            // For DC tables a value is the number of extra bits to receive, so it is bounded here,
            // once per table, before the table is built.
            if (std::any_of(values, values + total, [](BYTE v) { return v > kMaxDcCategory; }))
                return kJpegSyntax;
            if (JpegError e = installHuff(d.dcTables[th], kDcLookupBits, counts, values)) return e;
        } else if (JpegError e = installHuff(d.acTables[th], kAcLookupBits, counts, values)) {
            return e;
        }
    }
    return seg.left() == 0 ? kJpegOk : kJpegSyntax;
}

JpegError readRestartInterval(JpegDecoder& d, Segment& seg, WORD length)
{
    // With the length fixed at 4 the body is exactly one WORD, so take() cannot fail.
    if (length != 4) return kJpegSyntax;
    seg.take(d.restartInterval);
    return kJpegOk;
}

bool sameText(const BYTE* p, const char* text, size_t n)
{
    // A byte comparison, because the text may contain zero bytes at which a string comparison
    // would stop. The caller must have n bytes available at p.
    return std::memcmp(p, text, n) == 0;
}

// The private short header (APP1 of length 18): the frame, the Annex K
// tables scaled by two quality factors, and the scan, in 16 bytes.
JpegError readShortHeader(JpegDecoder& d, Segment& seg)
{
    WORD rows = 0, width = 0, xres = 0, yres = 0, hs = 0, vs = 0;
    BYTE acQuality = 0, count = 0, dcQuality = 0;
    // The caller admits only length 18, a body of 16 bytes, and the fields take 15 of them, so
    // these reads cannot fail. The last byte is left unread.
    seg.take(rows);
    seg.take(width);
    seg.take(xres);
    seg.take(yres);
    seg.take(acQuality);
    seg.take(count);
    seg.take(hs);
    seg.take(vs);
    seg.take(dcQuality);
    if (width == 0 || count < 1 || count > kJpegMaxComponents) return kJpegSyntax;
    // A zero DC quality means that one quality serves all coefficients; this must be settled
    // before the tables are scaled below.
    if (dcQuality == 0) dcQuality = acQuality;

    d.traits.lNumRows = rows ? rows : -1;
    d.traits.lRowPixels = width;
    // Widening to DWORD first keeps the shift unsigned; a WORD would promote to int and overflow
    // from 32768 upwards.
    d.traits.lXResolution = static_cast<LONG>(DWORD{xres} << 16);
    d.traits.lYResolution = static_cast<LONG>(DWORD{yres} << 16);
    d.numComponents = count;
    d.traits.lComponents = count;
    d.traits.lPixelBits = 8 * count;
    d.maxHSamp = d.maxVSamp = 1;
    for (int c = 0; c < kJpegMaxComponents; ++c) {
        // Each WORD packs one factor per nibble, first component highest: hs = 0x2110 gives 2, 1,
        // 1 for components 0 to 2 and 0 for component 3.
        const int shift = 12 - 4 * c;
        const int h = (hs >> shift) & 15;
        const int v = (vs >> shift) & 15;
        d.maxHSamp = std::max(d.maxHSamp, h);
        d.maxVSamp = std::max(d.maxVSamp, v);
        if (c >= count) continue;
        if (!validFactor(h) || !validFactor(v)) return kJpegSyntax;
        d.hSamp[c] = h;
        d.vSamp[c] = v;
    }
    if (count == 1) d.hSamp[0] = d.vSamp[0] = d.maxHSamp = d.maxVSamp = 1;

    d.restartInterval = 0;
    for (int c = 0; c < count; ++c) {
        // Components 1 and 2 take the chroma tables in slot 1; component 0 and a possible fourth
        // take the luma tables in slot 0.
        const int t = (c == 1 || c == 2) ? 1 : 0;
        d.quantSel[c] = d.dcSel[c] = d.acSel[c] = t;
    }
    // deviceMode changes only the luma AC table, and must be set before the header is read.
    const HuffSpec& lumaAc = d.deviceMode ? kDeviceLumaAc : kAnnexKLumaAc;
    if (JpegError e = installHuff(d.dcTables[0], kDcLookupBits, kAnnexKLumaDc.counts, kAnnexKLumaDc.values)) return e;
    if (JpegError e = installHuff(d.dcTables[1], kDcLookupBits, kAnnexKChromaDc.counts, kAnnexKChromaDc.values)) return e;
    if (JpegError e = installHuff(d.acTables[0], kAcLookupBits, lumaAc.counts, lumaAc.values)) return e;
    if (JpegError e = installHuff(d.acTables[1], kAcLookupBits, kAnnexKChromaAc.counts, kAnnexKChromaAc.values)) return e;
    const std::array<BYTE, 64>* bases[2] = {&kAnnexKLumaQuant, &kAnnexKChromaQuant};
    for (int t = 0; t < 2; ++t) {
        WORD q[64];
        // Entry 0 is the DC coefficient and is scaled by its own quality; the other 63 use the AC
        // quality.
        for (int k = 0; k < 64; ++k) q[k] = qualityScaled((*bases[t])[k], k == 0 ? dcQuality : acQuality);
        installQuant(d, t, q);
    }
    // This flag ends the loop in readJpegHeader, as no SOS segment follows a short header.
    d.shortHeader = true;
    d.frameSeen = true;
    return kJpegOk;
}

// T.81 B.2.4.6 application segments: JFIF and G3FAX resolutions, the short header.
JpegError readApplication(JpegDecoder& d, BYTE code, Segment& seg, WORD length)
{
    // From length 6 on there are at least four body bytes, so the three identifier bytes can be
    // read below without further checks.
    if (length <= 5) return kJpegOk;
    const BYTE* id = seg.p;
    const auto upper = [](BYTE b) { return static_cast<BYTE>(b >= 'a' && b <= 'z' ? b - 32 : b); };
    if (code == kMarkerApp0 && upper(id[0]) == 'J' && upper(id[1]) == 'F' && upper(id[2]) == 'I') {
        if (length != 16) return kJpegOk;  // a thumbnail or other extension: skipped
        const BYTE units = id[7];
        // Unit 1 is dots per inch. For other units the resolution already in the traits stays as
        // it is.
        if (units == 1) {
            d.traits.lXResolution = static_cast<LONG>(DWORD{bigEndian16(id + 8)} << 16);
            d.traits.lYResolution = static_cast<LONG>(DWORD{bigEndian16(id + 10)} << 16);
        }
        return kJpegOk;
    }
    if (code != kMarkerApp1) return kJpegOk;
    if (id[0] == 'G' && id[1] == '3' && id[2] == 'F') {
        static constexpr char kG3Fax[] = "G3FAX\0\x07\xCA";
        // Length 12 leaves ten body bytes: the eight compared here and the two of the resolution.
        // Other segments starting with G3F are skipped, so they never reach the short header test,
        // even at length 18.
        if (length != 12 || !sameText(id, kG3Fax, 8)) return kJpegOk;
        const WORD dpi = bigEndian16(id + 8);
        if (dpi == 200 || dpi == 300 || dpi == 400) setResolution(d.traits, dpi);
        return kJpegOk;
    }
    if (length == 18) return readShortHeader(d, seg);
    return kJpegOk;
}

// What a marker code leads to while the header is read.
enum class HeaderStep : BYTE {
    kIllegal,      // error 3
    kIgnore,       // a marker without segment
    kSkip,         // a segment of no interest
    kFrame,
    kOtherFrame,   // length tested, then error 7
    kUnsupported,  // error 7 at once
    kHuff,
    kQuant,
    kRestart,
    kLines,
    kApplication,
    kScan,
    kEnd,
};

// Every code starts as illegal and the known ones are then overwritten. What stays illegal is 0x00
// to 0xBF, 0xC8 and 0xFF. Restart markers and a repeated SOI carry no segment and are passed over.
constexpr std::array<HeaderStep, 256> buildSteps()
{
    std::array<HeaderStep, 256> s{};
    s.fill(HeaderStep::kIllegal);
    s[0xC0] = s[0xC1] = HeaderStep::kFrame;
    for (int c : {0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) s[c] = HeaderStep::kOtherFrame;
    s[kMarkerDht] = HeaderStep::kHuff;
    for (int c : {0xCC, 0xDE, 0xDF}) s[c] = HeaderStep::kUnsupported;
    for (int c = kMarkerRst0; c <= kMarkerSoi; ++c) s[c] = HeaderStep::kIgnore;
    s[kMarkerEoi] = HeaderStep::kEnd;
    s[kMarkerSos] = HeaderStep::kScan;
    s[kMarkerDqt] = HeaderStep::kQuant;
    s[kMarkerDnl] = HeaderStep::kLines;
    s[kMarkerDri] = HeaderStep::kRestart;
    for (int c = 0xE0; c <= 0xEF; ++c) s[c] = HeaderStep::kApplication;
    for (int c = 0xF0; c <= 0xFE; ++c) s[c] = HeaderStep::kSkip;
    return s;
}

// Built at compile time and indexed directly by the marker byte; 256 entries cover every BYTE, so
// no range test is needed.
constexpr std::array<HeaderStep, 256> kHeaderSteps = buildSteps();

} // namespace

// Opens its own segment, so p must stand at the length field just after the marker. p has already
// moved past the segment when the line count turns out to be wrong.
JpegError readDnl(JpegDecoder& d, const BYTE*& p, const BYTE* end)
{
    Segment seg{};
    WORD length = 0;
    if (JpegError e = openSegment(p, end, seg, length)) return e;
    WORD lines = 0;
    if (length != 4 || !seg.take(lines) || lines == 0) return kJpegSyntax;
    d.traits.lNumRows = lines;
    return kJpegOk;
}

// Runs in two stages per marker: the first switch settles codes that need no segment opened here,
// the second hands the opened segment to its reader. d should arrive with shortHeader and
// frameSeen clear, since a shortHeader left set would end the loop after the first segment. On an
// error *used is not written, and d may be partly filled.
JpegError readJpegHeader(JpegDecoder& d, const BYTE* input, DWORD avail, DWORD* used)
{
    const BYTE* p = input;
    const BYTE* const end = input + avail;
    BYTE code = 0;
    if (readMarker(p, end, code) != kJpegOk || code != kMarkerSoi) return kJpegNoMarker;
    for (;;) {
        if (JpegError e = readMarker(p, end, code)) return e;
        const HeaderStep step = kHeaderSteps[code];
        switch (step) {
        case HeaderStep::kIllegal:
            return kJpegSyntax;
        case HeaderStep::kUnsupported:
            return kJpegUnsupported;
        case HeaderStep::kEnd:
            return kJpegSyntax;  // EOI before any scan: no image
        case HeaderStep::kIgnore:
            continue;
        // Handled before openSegment below because readDnl opens the segment itself; opening it
        // twice would take the next bytes as a length.
        case HeaderStep::kLines: {
            if (JpegError e = readDnl(d, p, end)) return e;
            continue;
        }
        default:
            break;
        }
        Segment seg{};
        WORD length = 0;
        if (JpegError e = openSegment(p, end, seg, length)) return e;
        JpegError e = kJpegOk;
        switch (step) {
        case HeaderStep::kFrame:
        case HeaderStep::kOtherFrame:
            e = readFrame(d, code, seg, length);
            break;
        case HeaderStep::kHuff:
            e = readHuff(d, seg);
            break;
        case HeaderStep::kQuant:
            e = readQuant(d, seg);
            break;
        case HeaderStep::kRestart:
            e = readRestartInterval(d, seg, length);
            break;
        case HeaderStep::kApplication:
            e = readApplication(d, code, seg, length);
            break;
        case HeaderStep::kScan:
            e = readScan(d, seg, length);
            break;
        default:  // kSkip
            break;
        }
        if (e != kJpegOk) return e;
        // Here break leaves the loop, not a switch. p then stands just behind the SOS or short
        // header segment, and that offset is what *used reports.
        if (step == HeaderStep::kScan || d.shortHeader) break;
    }
    *used = static_cast<DWORD>(p - input);
    return kJpegOk;
}
