/*
 * Turns a toolkit record into one log line of many rows. A public dump asks beginDump for a line,
 * returns at once if there is none, writes the fields through the small row writers and the group
 * templates, and hands the line to endDump. Codes and bit sets are worded from constant tables.
 * The order of the calls is the order of the rows, and a record pointer must be valid whenever its
 * line is begun, since it is then read.
 */
#include "diag/record_dumps.h"

#include <algorithm>
#include <span>
#include <type_traits>

namespace {

// Added to a dump's level before the log's filter sees it: a caller's 0x2 is asked for as 0x12,
// and a level that already has the bit is unchanged.
constexpr DWORD kDumpLevel = 0x10;

// One bit and its text. A null text means that the wording depends on the record, and writeBits
// then writes the text its caller gave.
struct BitName {
    DWORD bit;
    const char* text;
};

// Bit tables, each in its order of testing; the separators are part of the texts.
constexpr BitName kScanModeNames[] = {
    {0x1, "COLOR "}, {0x2, "| GREYSCALE "}, {0x4, "| BW"}, {0x8, "| COLOR_S3L"}, {0x10, "| COLOR_S3L_RAW"},
};
// The first-generation feeder knows only colour, grey and black and white.
constexpr std::span<const BitName> kFeederScanModeNames(kScanModeNames, 3);

// Order here is order of output, not bit order: 0x6 gives "| QUALITY | PIXEL COORDINATES", as 0x4
// is tested before 0x2. A bit without an entry, such as 0x40, leaves no trace in the row.
constexpr BitName kScanOptionNames[] = {
    {0x1, "PREVIEW "},
    {0x4, "| QUALITY "},
    {0x2, "| PIXEL COORDINATES"},
    {0x8, "| BW_DITHER"},
    {0x10, "| IR"},
    {0x20, "| DEWARP"},
    {0x80, "| T_HW_ROTATE_90 (HW does rotation 90 degrees CW)"},
    {0x100, "| T_HW_ROTATE_270 (HW does rotation 270 degrees CW)"},
    {0x400, "| T_HW_ROTATE_AUTO (HW does upright rotation automatically)"},
    {0x200, "| T_BW_THRESHOLD"},
    {0x800, "| T_TONEMAP_PARAMETERS"},
    {0x1000, "| T_NOISE_REMOVAL"},
    {0x2000, "| T_SHARPSMOOTH"},
    {0x4000, "| T_CONTENT_TYPE"},
};

constexpr BitName kGreyChannelNames[] = {
    {0x2, "GREEN "}, {0x1, "| RED "}, {0x4, "| BLUE "}, {0x8, "| NTSC Grey "}, {0x10, "| Grey CCD "},
    {0x20, "| Grey CCD Emulation"},
};

// The entry with a null text obliges whoever uses this table to give writeBits a replacement;
// bits() gives none and so cannot take it.
constexpr BitName kADFOptionNames[] = {
    {0x1, "DUPLEX "},
    {0x2, "| SINGLEPAGE_FLOW "},
    {0x4, "| MULTIPAGE_FLOW"},
    {0x8, "| FAST_DUPLEX_MODE"},
    {0x10, "| FLIP_DUPLEX_PAGE_DATA"},
    {0x20, "| FLIP_DUPLEX_PAGE_DATA_SHORTSIDE"},
    {0x40, "| T_ADF_DPD_LENGTH (Double Pick Detect for Length)"},
    {0x80, "| T_ADF_DPD_THICKNESS (Double Pick Detect for Thickness"},
    {0x100, "| T_ADF_LONGPAGE_MODE"},
    {T_ADF_BLACK_BACKGROUND, nullptr},  // worded by the feeder's generation
    {0x400, "| T_ADF_DUPLEX_TABLET_LAYOUT (duplex pages are bound top/bottom)"},
    {0x800, "| T_ADF_OVERSCAN (device can overscan page at top/bottom)"},
};
constexpr const char* kBlackBackgroundSecondGeneration = "| T_ADF_BLACK_BACKGROUND (use black background for ADF scan)";
constexpr const char* kBlackBackgroundThirdGeneration = "| T_ADF_BLACK_BACKGROUND (Switch to black background in HW)";

constexpr BitName kResScanModeNames[] = {
    {0x1, "T_COLOR"}, {0x2, ", T_GREYSCALE"}, {0x4, ", T_BW"}, {0x8, ", T_COLOR_S3L"}, {0x10, ", T_COLOR_S3L_RAW"},
};

constexpr BitName kDuplexToggleNames[] = {{0x1, "T_STATE_CHANGEABLE "}, {0x2, "| T_SW_CONTROL"}};

// The scan options of a parameter record that each take a line of their own.
constexpr BitName kParameterOptionLines[] = {
    {0x1, "   PREVIEW"},
    {0x2, "   Pixel Coordinates"},
    {0x4, "   QUALITY"},
    {0x8, "   BW_DITHER"},
    {0x10, "   IR"},
    {0x20, "   DEWARP"},
    {0x80, "   T_HW_ROTATE_90 (HW does rotation 90 degrees CW)"},
    {0x100, "   T_HW_ROTATE_270 (HW does rotation 270 degrees CW)"},
    {0x400, "   T_HW_ROTATE_AUTO (rotate upright automatically)"},
};

struct CodeName {
    DWORD value;
    const char* text;
};

// What a value outside its table is written as.
enum class Fallback {
    Hex,            // "unknown type: 0x" and the value in hexadecimal
    PrefixDecimal,  // the prefix and the value in decimal
    PrefixOnly,     // the prefix alone
};

// The names of one coded field and what to write when none fits. `names` merely refers to its
// array, so the array must live as long as the table.
struct CodeTable {
    std::span<const CodeName> names;
    Fallback fallback;
    const char* prefix = "";
};

constexpr CodeName kPixelOrders[] = {{1, "RGB"}, {2, "BGR"}, {3, "RGBABC"}, {4, "BGRABC"}, {5, "RGB_CYBORG"},
                                     {6, "BGR_CYBORG"}};
constexpr CodeTable kPixelOrderNames = {kPixelOrders, Fallback::PrefixDecimal, "Unknown Type: "};
constexpr CodeName kPixelPackings[] = {{1, "PACKED"}};
// The prefix serves as the name of everything else here: 1 gives "PACKED", while 0, 2 or any other
// value gives "PLANAR".
constexpr CodeTable kPixelPackingNames = {kPixelPackings, Fallback::PrefixOnly, "PLANAR"};
constexpr CodeName kPaperPaths[] = {{0, "Flatbed"}};
constexpr CodeTable kPaperPathNames = {kPaperPaths, Fallback::PrefixOnly, "Scroll"};
// For a field that holds one mode: a combination such as 3 matches no entry and is written as
// "unknown type: 0x3", where kScanModeNames would list both bits.
constexpr CodeName kScanModes[] = {{1, "COLOR"}, {2, "GREYSCALE"}, {4, "BW"}, {8, "COLOR_S3L"}, {16, "COLOR_S3L_RAW"}};
constexpr CodeTable kScanModeValueNames = {kScanModes, Fallback::Hex};
constexpr CodeName kGreyChannels[] = {{1, "RED "},  {2, "GREEN"},     {4, "BLUE "},
                                      {8, "NTSC "}, {16, "Grey CCD "}, {32, "Grey CCD Emulation"}};
constexpr CodeTable kGreyChannelValueNames = {kGreyChannels, Fallback::Hex};
constexpr CodeName kScanMethods[] = {{0, "Flatbed"}, {1, "ADF"}, {2, "QPX Positive"}, {3, "QPX Negative"}};
constexpr CodeTable kScanMethodNames = {kScanMethods, Fallback::Hex};
constexpr CodeName kFeedEdges[] = {{0, "Top Edge Feed (default)"}, {1, "Left Edge Feed"}, {2, "Bottom Edge Feed"},
                                   {3, "Right Edge Feed"}};
constexpr CodeTable kFeedEdgeNames = {kFeedEdges, Fallback::Hex};
constexpr CodeName kContentTypes[] = {{0, "T_CONTENT_ANY"}, {1, "T_CONTENT_PHOTO"}, {2, "T_CONTENT_DOCUMENT"}};
constexpr CodeTable kContentTypeNames = {kContentTypes, Fallback::PrefixDecimal, "unknown type "};
constexpr CodeName kADFTypes[] = {{0, "Platen/Flatbed"}, {1, "Scroll Fed"}};
constexpr CodeTable kADFTypeNames = {kADFTypes, Fallback::Hex};
constexpr CodeName kTemplateTypes[] = {
    {0, "None (full bed TMA)"},
    {1, "TEMPLATE_MOUNTED (slide array)"},
    {2, "TEMPLATE_STRIP (negative strips)"},
    {3, "TEMPLATE_LARGE_FORMAT (large format slides/negatives)"},
    {4, "TEMPLATE_LID_MOUNTED (lid mounted slide array)"},
    {5, "TEMPLATE_LID_STRIP (lid mounted negative array)"},
};
constexpr CodeTable kTemplateTypeNames = {kTemplateTypes, Fallback::PrefixDecimal, "Unknown value "};
constexpr CodeName kMediaTypes[] = {{2, "Positive (slides)"}, {3, "Negatives"}};
constexpr CodeTable kMediaTypeNames = {kMediaTypes, Fallback::PrefixOnly, "unknown (not specified)"};

// Writes no label and no line end, so that the text can stand inside a longer row. The first equal
// entry ends the search; the fallback is reached only after the whole table has failed.
void writeCode(CLogLine& line, DWORD value, const CodeTable& table)
{
    for (const CodeName& entry : table.names)
        if (entry.value == value) {
            line << entry.text;
            return;
        }
    switch (table.fallback) {
    // std::hex stays set on a stream until it is changed, so std::dec must follow or later numbers
    // of this record would come out in hexadecimal. 26 gives "unknown type: 0x1a".
    case Fallback::Hex: line << "unknown type: 0x" << std::hex << value << std::dec; break;
    case Fallback::PrefixDecimal: line << table.prefix << value; break;
    case Fallback::PrefixOnly: line << table.prefix; break;
    }
}

// Tests each entry on its own, so several texts may follow one another and a value of 0 writes
// nothing. `unnamed` must be given if the table has a null text.
void writeBits(CLogLine& line, DWORD value, std::span<const BitName> table, const char* unnamed = nullptr)
{
    for (const BitName& entry : table)
        if (value & entry.bit) line << (entry.text ? entry.text : unnamed);
}

// One-byte fields are numbers, never characters.
template <typename T>
void u(CLogLine& line, const char* label, T value)
{
    // Signed fields are kept out at compile time: widened to unsigned long long, a -1 would be
    // written as 18446744073709551615. They go through s().
    static_assert(std::is_unsigned_v<T>);
    line << label << static_cast<unsigned long long>(value) << '\n';
}

// The cast to int keeps the sign and makes a number of a type that streams write as a character:
// -3 gives "-3".
void s(CLogLine& line, const char* label, int8_t value) { line << label << static_cast<int>(value) << '\n'; }

// Any value other than 0 is TRUE, so 2 reads the same as 1.
void b(CLogLine& line, const char* label, DWORD value) { line << label << (value ? "TRUE" : "FALSE") << '\n'; }

void code(CLogLine& line, const char* label, DWORD value, const CodeTable& table)
{
    line << label;
    writeCode(line, value, table);
    line << '\n';
}

// Passes no replacement text to writeBits, so only tables without a null entry may come here. With
// no named bit set, the row is the bare label.
void bits(CLogLine& line, const char* label, DWORD value, std::span<const BitName> table)
{
    line << label;
    writeBits(line, value, table);
    line << '\n';
}

void modelNumber(CLogLine& line, const char* label, const BYTE (&model)[MODEL_NUMBER_LENGTH])
{
    // The model number may fill the array with no NUL. The search then stops at the array's end
    // and the whole array is the text; otherwise the text stops before the first 0.
    const BYTE* end = std::find(std::begin(model), std::end(model), 0);
    line << label << std::string(std::begin(model), end) << '\n';
}

// The first 0 ends the list unless the array is full: 8, 16, 0 gives "8, 16, " with its last
// comma, and a leading 0 gives the label alone.
void list(CLogLine& line, const char* label, const BYTE (&entries)[BITS_PER_CHANNEL_ENTRIES])
{
    line << label;
    for (BYTE entry : entries) {
        if (entry == 0) break;
        line << static_cast<unsigned>(entry) << ", ";
    }
    line << '\n';
}

// The groups of items that recur across records, whose fields share names.
template <typename R>
void sizes(CLogLine& line, const R& r)
{
    // Being templates, these groups work on any record with the same field names; a record that
    // lacks one of them fails to compile rather than losing a row.
    u(line, "Maximum Width = ", r.dwMaximumWidth);
    u(line, "Minimum Width = ", r.dwMinimumWidth);
    u(line, "Maximum Height = ", r.dwMaximumHeight);
    u(line, "Minimum Height = ", r.dwMinimumHeight);
}

template <typename R>
void resolutions(CLogLine& line, const R& r)
{
    u(line, "OpticalResolution = ", r.wOpticalResolution);
    u(line, "Maximum X Resolution = ", r.wMaximumXResolution);
    u(line, "Maximum Y Resolution = ", r.wMaximumYResolution);
    u(line, "Minimum Resolution = ", r.wMinimumResolution);
}

template <typename R>
void gamma(CLogLine& line, const R& r)
{
    u(line, "Gamma Entries Per Channel = ", r.dwGammaEntriesPerChannel);
    u(line, "Gamma Maximum Entry Value = ", r.dwGammaMaxEntryValue);
    u(line, "Gamma Bytes Per Entry = ", r.dwGammaBytesPerEntry);
}

template <typename R>
void greyCcd(CLogLine& line, const R& r)
{
    // The resolution is written only when the record says that it supports this channel; otherwise
    // the row is left out, not written as 0.
    if (r.wGreyChannelsSupported & GREY_CHANNEL_GREY_CCD)
        u(line, "Maximum optical Grey CCD resolution = ", r.wMaxGreyCCDResolution);
}

template <typename R>
void sharpeningAndNoise(CLogLine& line, const R& r)
{
    if (r.dwScanOptionsSupported & T_SHARPSMOOTH) {
        b(line, "Can Sharpen = ", r.byCanSharpen);
        b(line, "Can Smooth = ", r.byCanSmooth);
        s(line, "Sharp/Smooth default = ", r.cSharpSmoothDefault);
    }
    if (r.dwScanOptionsSupported & T_NOISE_REMOVAL) u(line, "Noise Removal default = ", r.byNoiseRemovalDefault);
}

template <typename R>
void bitDepthLists(CLogLine& line, const R& r)
{
    list(line, "Supported Color Bits per pixel = ", r.byColorBitsPerChannel);
    list(line, "Supported Grey Bits per pixel = ", r.byGreyBitsPerChannel);
}

template <typename R>
void modesOptionsChannels(CLogLine& line, const R& r, std::span<const BitName> modeNames)
{
    bits(line, "Scan Modes Supported = ", r.dwScanModesSupported, modeNames);
    bits(line, "Scan Options Supported = ", r.dwScanOptionsSupported, kScanOptionNames);
    bits(line, "Grey Channels Supported = ", r.wGreyChannelsSupported, kGreyChannelNames);
}

// The opening rows of all three feeder dumps. byHasADF is only reported: a FALSE does not stop the
// remaining fields from being written.
template <typename R>
void feederHead(CLogLine& line, const R& r)
{
    b(line, "Has ADF = ", r.byHasADF);
    modelNumber(line, "Model Number = ", r.byModelNumber);
    code(line, "ADF Type = ", r.wADFType, kADFTypeNames);
}

// Begins the dump's line with its header; null when the level is filtered,
// and the record must then not be read.
CLogLine* beginDump(CLog* log, DWORD level, const char* header)
{
    // Without a log there is no line, so a dump given a null log does nothing and leaves its
    // record unread.
    if (!log) return nullptr;
    CLogLine* line = log->BeginLine(level | kDumpLevel);
    if (line) *line << header << '\n';
    return line;
}

void endDump(CLog* log, CLogLine* line)
{
    // The text is closed with a NUL before the log gets the line back. No dump returns between its
    // check for a null line and this function, so a line that was begun is also ended.
    line->put('\0');
    log->EndLine(line, FALSE);
}

// The second- and third-generation feeders share their layout of items.
template <typename R>
void dumpLaterFeeder(CLogLine& line, const R& r)
{
    // Known at compile time, so the `if constexpr` parts are dropped for ADF2_CAPABILITIES, which
    // therefore needs none of the fields named there.
    constexpr bool third = std::is_same_v<R, ADF3_CAPABILITIES>;
    feederHead(line, r);
    b(line, "ADF can detect end of page = ", r.byADFCanDetectEndOfPage);
    b(line, "ADF can feed and detect page length = ", r.byADFFeedCanDetectLengthOfPage);
    if constexpr (third) {
        b(line, "ADF has Hardware Duplex toggle = ", r.byHasHWDuplexToggle);
        b(line, "ADF reverses page order = ", r.byADFReverseOrder);
        if (r.byHasHWDuplexToggle) bits(line, "ADF Hardware Duplex toggle type: ", r.wHWDuplexToggleType, kDuplexToggleNames);
    }
    // Written out by hand, as bits() cannot pass the text for the black background bit, whose
    // wording differs between the two record types.
    line << "ADF Options Supported = ";
    writeBits(line, r.dwADFOptionsSupported, kADFOptionNames,
              third ? kBlackBackgroundThirdGeneration : kBlackBackgroundSecondGeneration);
    line << '\n';
    resolutions(line, r);
    sizes(line, r);
    u(line, "Maximum Width Duplex = ", r.dwDuplexMaximumWidth);
    u(line, "Minimum Width Duplex = ", r.dwDuplexMinimumWidth);
    u(line, "Maximum Height Duplex = ", r.dwDuplexMaximumHeight);
    u(line, "Minimum Height Duplex = ", r.dwDuplexMinimumHeight);
    // These two heights appear only when the record offers long pages, like the overscan row
    // further down, which hangs on its own bit.
    if (r.dwADFOptionsSupported & T_ADF_LONGPAGE_MODE) {
        u(line, "Long Page Maximum Height = ", r.dwLongPageMaximumHeight);
        u(line, "Duplex Long Page Maximum Height = ", r.dwDuplexLongPageMaximumHeight);
    }
    // The feeder table ends at 0x4, so the mode bits 0x8 and 0x10 print nothing here.
    modesOptionsChannels(line, r, kFeederScanModeNames);
    bitDepthLists(line, r);
    gamma(line, r);
    greyCcd(line, r);
    if constexpr (third) {
        u(line, "Max Feeder Capacity = ", r.wMaxFeederCapacity);
        u(line, "Rotation = ", r.wRotation);
    }
    if (r.dwADFOptionsSupported & T_ADF_OVERSCAN) u(line, "Overscan Y Delta (300 dpi):", r.dwOverscanYDelta);
    sharpeningAndNoise(line, r);
}

// Takes the two X values and then the two Y values, but writes both minimums before both maximums.
// With 75, 1200, 100, 2400 for entry 0 the row ends in "[0]: 75, 100, 1200, 2400", so do not
// reorder the arguments to match the text.
void fourResolutions(CLogLine& line, const char* name, size_t index, WORD first, WORD second, WORD third, WORD fourth)
{
    line << name << " [" << index << "]: " << first << ", " << third << ", " << second << ", " << fourth << '\n';
}

} // namespace

void DumpScannerCapabilities(CLog* log, const SCANNER_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " <<< SCANNER CAPABILITIES >>> ");
    if (!line) return;
    const SCANNER_CAPABILITIES& r = *caps;
    modelNumber(*line, "ModelNumber = ", r.byModelNumber);
    u(*line, "Lamp Warmup Time = ", r.wLampWarmupTime);
    resolutions(*line, r);
    sizes(*line, r);
    code(*line, "Pixel Order = ", r.wRawPixelOrder, kPixelOrderNames);
    code(*line, "Pixel Packing = ", r.wPixelPacking, kPixelPackingNames);
    modesOptionsChannels(*line, r, kScanModeNames);
    code(*line, "Scanner Paper Path = ", r.wPaperPath, kPaperPathNames);
    u(*line, "Gamma Table Size (obsolete)= ", r.wGammaTableSize);
    bitDepthLists(*line, r);
    gamma(*line, r);
    greyCcd(*line, r);
    // 0 drops the row altogether instead of reporting a size of 0.
    if (r.dwMaxRotationBytes != 0) u(*line, "Max flatbed HW rotation bytes = ", r.dwMaxRotationBytes);
    sharpeningAndNoise(*line, r);
    endDump(log, line);
}

void DumpBufferInfo(CLog* log, const BUFFER_INFO* info, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << BUFFER_INFO >>> ");
    if (!line) return;
    u(*line, "Bytes Per Line = ", info->dwBytesPerLine);
    u(*line, "Pixel Width = ", info->dwPixelWidth);
    u(*line, "Pixel Height = ", info->dwPixelHeight);
    endDump(log, line);
}

void DumpScannerParameters(CLog* log, const SCANNER_PARAMETERS* params, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << SCANNER PARAMETERS >>> ");
    if (!line) return;
    const SCANNER_PARAMETERS& r = *params;
    u(*line, "PixelLeft = ", r.dwLeft);
    u(*line, "PixelTop = ", r.dwTop);
    u(*line, "PixelWidth = ", r.dwWidth);
    u(*line, "PixelLength = ", r.dwLength);
    code(*line, "Scan Mode = ", r.dwScanMode, kScanModeValueNames);

    // The options block: the first options and the threshold each begin a
    // line; the last three continue the current one.
    const DWORD options = r.dwScanOptions;
    *line << "Scan Options = ";
    // Each text begins with its own line break: 0x5 gives "Scan Options = ", then "   PREVIEW" and
    // "   QUALITY" on rows of their own. The last row is still open when the loop ends.
    for (const BitName& entry : kParameterOptionLines)
        if (options & entry.bit) *line << '\n' << entry.text;
    if (options & T_BW_THRESHOLD)
        *line << '\n' << "   T_BW_THRESHOLD (dwBWThreshold = " << r.dwBWThreshold << ")";
    // Leaves the line at the start of a fresh row, because its last row ends in a break. wGamma is
    // divided by 1000, so 2200 is written as 2.2.
    if (options & T_TONEMAP_PARAMETERS) {
        *line << '\n' << "   T_TONEMAP_PARAMETERS:" << '\n';
        *line << "      wGamma = " << static_cast<double>(r.tonemap.wGamma) / 1000 << '\n';
        u(*line, "      byBrightness = ", r.tonemap.byBrightness);
        u(*line, "      byContrast = ", r.tonemap.byContrast);
        u(*line, "      wHighlight = ", r.tonemap.wHighlight);
        u(*line, "      wShadow = ", r.tonemap.wShadow);
    }
    // Has no break in front: after the tone map it starts a row, but with only 0x1 set before it,
    // it follows "   PREVIEW" on the same row. It does end its row.
    if (options & T_NOISE_REMOVAL)
        *line << "   T_NOISE_REMOVAL (byNoizeRemovalLevel = " << static_cast<unsigned>(r.byNoiseRemovalLevel) << ")"
              << '\n';
    if (options & T_SHARPSMOOTH)
        *line << "   T_SHARPSMOOTH (cSharpSmoothLevel = " << static_cast<int>(r.cSharpSmoothLevel) << ")" << '\n';
    // writeCode adds no line end, which lets the closing bracket follow the name: 1 gives
    // "T_CONTENT_PHOTO)" and 7 gives "unknown type 7)".
    if (options & T_CONTENT_TYPE) {
        *line << "   T_CONTENT_TYPE (byContentType = ";
        writeCode(*line, r.byContentType, kContentTypeNames);
        *line << ")" << '\n';
    }
    *line << '\n';

    u(*line, "Bits Per Channel = ", r.byBitsPerChannel);
    u(*line, "X Resolution = ", r.wXResolution);
    u(*line, "Y Resolution = ", r.wYResolution);
    code(*line, "Grey Channel = ", r.wGreyChannel, kGreyChannelValueNames);
    code(*line, "Scan Method = ", r.wScanMethod, kScanMethodNames);
    code(*line, "", r.wFeedEdge, kFeedEdgeNames);
    endDump(log, line);
}

void DumpADFCapabilities(CLog* log, const ADF_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << ADF CAPABILITIES >>> ");
    if (!line) return;
    const ADF_CAPABILITIES& r = *caps;
    feederHead(*line, r);
    resolutions(*line, r);
    sizes(*line, r);
    modesOptionsChannels(*line, r, kFeederScanModeNames);
    u(*line, "Gamma Table Size (obsolete) = ", r.wGammaTableSize);
    bitDepthLists(*line, r);
    gamma(*line, r);
    greyCcd(*line, r);
    sharpeningAndNoise(*line, r);
    endDump(log, line);
}

void DumpADF2Capabilities(CLog* log, const ADF2_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << ADF2_CAPABILITIES >>> ");
    if (!line) return;
    dumpLaterFeeder(*line, *caps);
    endDump(log, line);
}

void DumpADF3Capabilities(CLog* log, const ADF3_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << ADF3_CAPABILITIES >>> ");
    if (!line) return;
    // The same body with `third` true, which adds the duplex toggle, page order, capacity and
    // rotation rows.
    dumpLaterFeeder(*line, *caps);
    endDump(log, line);
}

void DumpQPXCapabilities(CLog* log, const QPX_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << QPX CAPABILITIES >>> ");
    if (!line) return;
    const QPX_CAPABILITIES& r = *caps;
    b(*line, "Has QPX = ", r.byHasQPX);
    modelNumber(*line, "Model Number = ", r.byModelNumber);
    u(*line, "Lamp Warmup Time = ", r.wLampWarmupTime);
    resolutions(*line, r);
    sizes(*line, r);
    u(*line, "Rotation = ", r.wRotation);
    modesOptionsChannels(*line, r, kScanModeNames);
    u(*line, "Gamma Table Size (obsolete) = ", r.wGammaTableSize);
    bitDepthLists(*line, r);
    gamma(*line, r);
    greyCcd(*line, r);
    sharpeningAndNoise(*line, r);
    endDump(log, line);
}

// Writes no sizes, resolutions or modes, unlike DumpQPXCapabilities; the row for rotation bytes is
// left out when they are 0.
void DumpQPX3Capabilities(CLog* log, const QPX3_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << QPX3_CAPABILITIES >>> ");
    if (!line) return;
    const QPX3_CAPABILITIES& r = *caps;
    b(*line, "Has QPX = ", r.byHasQPX);
    modelNumber(*line, "Model Number = ", r.byModelNumber);
    u(*line, "Lamp Warmup Time = ", r.wLampWarmupTime);
    b(*line, "Hardware Template Detect = ", r.byCanDetectTemplate);
    u(*line, "Number of supported templates = ", r.wNumTemplates);
    if (r.dwMaxRotationBytes != 0) u(*line, "Max QPX HW rotation bytes = ", r.dwMaxRotationBytes);
    endDump(log, line);
}

void DumpTemplateCapabilities(CLog* log, const TEMPLATE_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << TEMPLATE CAPABILITIES >>> ");
    if (!line) return;
    const TEMPLATE_CAPABILITIES& r = *caps;
    code(*line, "Template Type = ", r.wTemplateType, kTemplateTypeNames);
    code(*line, "byDefaultMediaType = ", r.byDefaultMediaType, kMediaTypeNames);
    sizes(*line, r);
    u(*line, "Rotation = ", r.wRotation);
    b(*line, "Mirror = ", r.byMirror);
    endDump(log, line);
}

void DumpMediaCapabilities(CLog* log, const MEDIA_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << MEDIA CAPABILITIES >>> ");
    if (!line) return;
    const MEDIA_CAPABILITIES& r = *caps;
    resolutions(*line, r);
    // Written without the channel test that greyCcd() makes, so the row is present even when the
    // grey CCD is not among the supported channels.
    u(*line, "Maximum optical Grey CCD resolution = ", r.wMaxGreyCCDResolution);
    modesOptionsChannels(*line, r, kScanModeNames);
    bitDepthLists(*line, r);
    gamma(*line, r);
    sharpeningAndNoise(*line, r);
    endDump(log, line);
}

void DumpResCapabilities(CLog* log, const RES_CAPABILITIES* caps, DWORD level)
{
    CLogLine* line = beginDump(log, level, " << RES_CAPABILITIES >>> ");
    if (!line) return;
    const RES_CAPABILITIES& r = *caps;
    b(*line, "Use Legacy Values = ", r.dwUseLegacyValues);
    // The counts are written as the record has them, before the loops below cut them down, so a
    // count larger than its list can still be seen in the log.
    u(*line, "Discrete resolution count = ", r.wDiscreteResolutionCount);
    u(*line, "Continuous resolution count = ", r.wContinuousResolutionCount);
    code(*line, "Scan Method = ", r.wScanMethod, kScanMethodNames);
    *line << "X Magnification % = ";
    // 0 is written as "none"; other values are divided by 100 as a double, so that 150 gives 1.5
    // and not 1.
    if (r.dwXMagnification == 0)
        *line << "none";
    else
        *line << static_cast<double>(r.dwXMagnification) / 100;
    *line << '\n';

    // The count comes from the record and could exceed the array, so the smaller of the two bounds
    // the loop. The explicit size_t gives std::min one type for both arguments.
    const size_t discrete = std::min<size_t>(r.wDiscreteResolutionCount, MAX_DISCRETE_RESOLUTIONS);
    for (size_t i = 0; i < discrete; ++i) {
        const DISCRETE_RESOLUTION2& e = r.DiscreteResolutions[i];
        fourResolutions(*line, "DISCRETE_RESOLUTION2", i, e.wMinimumXResolution, e.wMaximumXResolution,
                        e.wMinimumYResolution, e.wMaximumYResolution);
        u(*line, "Multiplier = ", e.wMultiplier);
        u(*line, "Number of CCDs = ", e.byNumberOfCCDs);
        b(*line, "Native Resolution = ", e.byNativeResolution);
        bits(*line, "Scan Modes Supported = ", e.dwScanModesSupported, kResScanModeNames);
        // A blank row closes each discrete entry; the continuous entries run on without one, and a
        // single break follows after their loop.
        list(*line, "Bits per channel = ", e.byBitsPerChannel);
        *line << '\n';
    }
    const size_t continuous = std::min<size_t>(r.wContinuousResolutionCount, MAX_CONTINUOUS_RESOLUTIONS);
    for (size_t i = 0; i < continuous; ++i) {
        const CONTINUOUS_RESOLUTION2& e = r.ContinuousResolutions[i];
        fourResolutions(*line, "CONTINUOUS_RESOLUTION2", i, e.wMinimumXResolution, e.wMaximumXResolution,
                        e.wMinimumYResolution, e.wMaximumYResolution);
        u(*line, "Number of CCDs = ", e.byNumberOfCCDs);
        b(*line, "X and Y must be equal = ", e.byXYMustBeEqual);
        b(*line, "Native Resolution = ", e.byNativeResolution);
        bits(*line, "Scan Modes Supported = ", e.dwScanModesSupported, kResScanModeNames);
        list(*line, "Bits per channel = ", e.byBitsPerChannel);
    }
    *line << '\n';
    endDump(log, line);
}
