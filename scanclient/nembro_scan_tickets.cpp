// Job tickets and buffer information: the caller's settings kept until a job
// is submitted, their conversion into the device's ticket of either
// generation, bound to the connection the image is to arrive on, and the
// page geometry the device answers for a ticket.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "broker/transport/tcp/iiop_listening_point.h"
#include "platform/process_ids.h"
#include "scanclient/nembro_scan.h"
#include "scanclient/nembro_scan_log.h"
#include "scanclient/ticket_codes.h"

namespace {

using namespace ticket_code;

// What the scan mode sets in a ticket; a mode without a row sets only the
// grey colour mode.
struct ModeSettings {
    // Goes straight into the ticket, so it is a device code from ticket_code and not the toolkit's
    // scan mode.
    uint32_t colorMode;
    // Counts the bits of a whole pixel over its channels: 8 bits per channel in a colour mode
    // gives 24, in greyscale 8, and lineart has 1.
    uint32_t bitDepth;
    uint32_t compression;
    // Carries the caller's compression level for JPEG rows and is 0 in uncompressed ones.
    int32_t qFactor;
};

// Pairs a toolkit grey channel with the device's code for it. The two numberings are kept apart
// here so that a toolkit value does not reach a ticket untranslated.
struct GreyChannelCode {
    WORD toolkit;
    uint32_t device;
};
constexpr GreyChannelCode kGreyChannels[] = {
    {GREY_CHANNEL_NTSC, kGreyNtsc},
    {GREY_CHANNEL_GREEN, kGreyGreen},
    {GREY_CHANNEL_RED, kGreyRed},
    {GREY_CHANNEL_BLUE, kGreyBlue},
};

// A channel without a row falls back to the NTSC grey, the same value convertCommon gives a ticket
// before it looks at the scan mode.
uint32_t greyChannelOf(WORD toolkit)
{
    for (const GreyChannelCode& g : kGreyChannels)
        if (g.toolkit == toolkit) return g.device;
    return kGreyNtsc;
}

// A coordinate in 1/300 inch in the device's units, as the device computes
// it: in unsigned 32-bit arithmetic.
int32_t deviceUnits(DWORD value, int32_t pixelUnits)
{
    // Multiplying before dividing keeps the fraction until the end: 10 units at 1000 per inch give
    // 10000 / 300 = 33, where dividing first would give 30. The product wraps at 2^32, so at 1200
    // per inch a value of 3579140 or more no longer converts to its true position.
    return static_cast<int32_t>(value * static_cast<uint32_t>(pixelUnits) / kToolkitUnitsPerInch);
}

// The colour-mode line, whose text differs between the generations by a blank.
void logColourMode(CLog& log, const ScanSettings2& t)
{
    log.Print(kNembroLogRecords,
              "ColorMode     : %ld   (1=SRBG, 2=RGB, 3=AdobeRGB, 4=SYCC, 5=AdobeYCC, 6=Grey  11 = Color_S3L)",
              static_cast<long>(t.colorMode()));
}

// The ticket's type picks the overload, which lets logTicket serve both generations with a single
// call.
void logColourMode(CLog& log, const ScanSettings& t)
{
    log.Print(kNembroLogRecords,
              "ColorMode     : %ld   (1=SRBG, 2=RGB, 3=AdobeRGB, 4=SYCC, 5=AdobeYCC, 6=Grey 11 = Color_S3L)",
              static_cast<long>(t.colorMode()));
}

// One body serves both ticket types because their getters share names. The lines go to Print
// directly and not through NEMBRO_LOG, so the missing writer has to be caught at the top.
template <class Ticket>
void logTicket(CLog* log, Ticket& t)
{
    if (!log) return;
    log->Print(kNembroLogRecords, "xRes          : %ld", static_cast<long>(t.xResolution()));
    log->Print(kNembroLogRecords, "yRes          : %ld", static_cast<long>(t.yResolution()));
    log->Print(kNembroLogRecords, "xPos          : %ld", static_cast<long>(t.xStart()));
    log->Print(kNembroLogRecords, "xExtent       : %ld", static_cast<long>(t.xExtent()));
    log->Print(kNembroLogRecords, "yPos          : %ld", static_cast<long>(t.yStart()));
    log->Print(kNembroLogRecords, "yExtent       : %ld", static_cast<long>(t.yExtent()));
    log->Print(kNembroLogRecords, "Compression   : %ld   (1= None, 2 = JPEG, 3 = TIFF)", static_cast<long>(t.compression()));
    // The quality factor has a meaning for JPEG alone, so other tickets are logged without the
    // line.
    if (t.compression() == kCompressionJpeg)
        log->Print(kNembroLogRecords, "QFactor       : %ld", static_cast<long>(t.compressionQFactor()));
    logColourMode(*log, t);
    log->Print(kNembroLogRecords, "Input Source  : %ld   (1=adf simplex, 2=adf duplex, 3=platen, 4=TMA:Film, 5=TMA:Slide)",
               static_cast<long>(t.inputSource()));
    log->Print(kNembroLogRecords, "Gray          : %ld", static_cast<long>(t.greyChannel()));
    log->Print(kNembroLogRecords, "BitDepth      : %ld", static_cast<long>(t.bitDepth()));
    log->Print(kNembroLogRecords, "IR/bwDither   : %ld", static_cast<long>(t.bwDither()));
    log->Print(kNembroLogRecords, "Preview       : %ld", static_cast<long>(t.preview()));
}

}  // namespace

// Keeps the client's own copy of the structure, so later changes to the caller's are not seen
// until it is set again. The storage is allocated on the first call and overwritten by later ones;
// if that allocation fails, nothing is kept. The pointer is dereferenced unchecked and must not be
// null.
nembro_status NembroScan::SetScannerParameters(const SCANNER_PARAMETERS* params)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:SetScannerParameters: entry");
    if (!pd_pScanParams) pd_pScanParams.reset(new (std::nothrow) SCANNER_PARAMETERS{});
    if (!pd_pScanParams) return SCAN_STATUS_NO_MEMORY;
    *pd_pScanParams = *params;
    return NEMBRO_SUCCESS;
}

// The caller's table must hold at least kGammaTableSize bytes, since that many are copied whatever
// its real length. The flag is what later makes the ticket conversion attach the table.
nembro_status NembroScan::SetGammaTable(const BYTE* table)
{
    std::memcpy(pd_gamma_table, table, kGammaTableSize);
    pd_gamma_set = 1;
    return NEMBRO_SUCCESS;
}

// The value is stored unchecked. modeSettings compares it with COMPRESSION_JPEG alone, so another
// value, known or not, leads to an uncompressed ticket.
nembro_status NembroScan::SetCompressionType(uint32_t dwType)
{
    NEMBRO_LOG(kNembroLogEntry | kNembroLogProgress, "NembroScan:SetCompressionType: entry :dwType %d",
               static_cast<int>(dwType));
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:SetCompressionType: entry :dwType %d", static_cast<int>(dwType));
    pd_compression_type = dwType;
    return NEMBRO_SUCCESS;
}

// Besides storing the level, this drops the mark that capabilities were fetched when the cached
// ones show a maximum X resolution of 0. The level becomes the quality factor of JPEG tickets,
// with 0 treated specially for previews.
nembro_status NembroScan::SetCompressionLevel(uint32_t dwValue)
{
    NEMBRO_LOG(kNembroLogEntry | kNembroLogProgress, "NembroScan:SetCompressionLevel: entry :dwValue %d",
               static_cast<int>(dwValue));
    const DWORD thread = GetCurrentThreadId();
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:SetCompressionLevel: entry :dwValue %d threadId 0x%x(%d)",
               static_cast<int>(dwValue), static_cast<unsigned>(thread), static_cast<int>(thread));
    if (pd_pScannerCap) {
        NEMBRO_LOG(kNembroLogDetail, "NembroScan:GetScannerCapabilities: after //CheckAndRunYTA wMaximumXResolution %ld",
                   static_cast<long>(pd_pScannerCap->wMaximumXResolution));
        // Capabilities read before the device had settled: fetch them again.
        if (pd_pScannerCap->wMaximumXResolution == 0) {
            NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetScannerCapabilities: wMaximumXResolution = 0 pd_got_caps %d",
                       pd_got_caps);
            pd_got_caps = 0;
        }
    }
    pd_compression_level = dwValue;
    return NEMBRO_SUCCESS;
}

// Takes effect when a ticket is converted for the feeder: exactly 1 asks for duplex there, and
// other values ask for simplex.
nembro_status NembroScan::SetDuplex(uint32_t dwValue)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:SetDuplex: entry :dwValue %d", static_cast<int>(dwValue));
    pd_duplex = dwValue;
    return NEMBRO_SUCCESS;
}

// Until control panel capabilities are held the answer is 0 with success, so a caller cannot tell
// an empty list from one that has not been read.
nembro_status NembroScan::GetDestinationListEntry(uint32_t* entries)
{
    *entries = pd_pControlPanelCap ? pd_pControlPanelCap->dwDestinationListEntries : 0;
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetDestinationListEntry: entry :dwType %d", static_cast<int>(*entries));
    return NEMBRO_SUCCESS;
}

nembro_status NembroScan::GetScannerVendor(uint32_t* vendor)
{
    *vendor = pd_scan_vendor;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetScannerVendor: entry :pd_scan_vendor %d",
               static_cast<int>(pd_scan_vendor));
    return NEMBRO_SUCCESS;
}

namespace {

// The row of the scan mode, logged as the row says.
std::optional<ModeSettings> modeSettings(const NembroScan& c, const SCANNER_PARAMETERS& p, bool hasS3L)
{
    const uint32_t bits = p.byBitsPerChannel;
    const bool preview = p.dwScanOptions == PREVIEW;
    const bool jpeg = c.pd_compression_type == COMPRESSION_JPEG;
    const int32_t level = static_cast<int32_t>(c.pd_compression_level);
    // A preview whose level was left at 0 is sent with factor 1. A level of 0 outside a preview
    // stays 0, and a nonzero level passes unchanged in both cases.
    const int32_t qFactor = level == 0 && preview ? 1 : level;
    const int type = static_cast<int>(c.pd_compression_type);
    switch (p.dwScanMode) {
    case T_COLOR:
        // Colour JPEG is limited to 8 bits per channel. At 16 bits the request falls through to
        // the uncompressed row, so the ticket says sRGB with 48 bits per pixel even though the
        // caller chose JPEG.
        if (jpeg && bits <= 8) {
            NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:ConvertJobTicket T_COLOR  compression on (JPEG) %d level %d",
                          type, level);
            return ModeSettings{kSycc, 3 * bits, kCompressionJpeg, qFactor};
        }
        NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:ConvertJobTicket T_COLOR  compression off %d bit depth %d", type,
                      static_cast<int>(3 * bits));
        if (p.wScanMethod == SCAN_METHOD_QPX_POSITIVE || p.wScanMethod == SCAN_METHOD_QPX_NEGATIVE)
            NEMBRO_LOG_OF(c, kNembroLogProgress,
                          " NembroScan:ConvertJobTicket pd_scanner2 - TMA using RGB for the moment FIX THIS. %d",
                          static_cast<int>(p.wScanMethod));
        NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:ConvertJobTicket T_COLOR  compression off %d level %d", type,
                      level);
        return ModeSettings{kSrgb, 3 * bits, kCompressionNone, 0};
    case T_COLOR_S3L:
        // The first-generation ticket has no such colour mode here, so the scan mode counts as one
        // without a row and convertCommon sets grey and nothing else from it.
        if (!hasS3L) return std::nullopt;
        NEMBRO_LOG_OF(c, kNembroLogProgress,
                      "NembroScan:ConvertJobTicket T_COLOR_S3L  compression off %d level %d bit depth %d", type, level,
                      static_cast<int>(3 * bits));
        return ModeSettings{kColorS3L, 3 * bits, kCompressionNone, 0};
    case T_GREYSCALE:
        if (jpeg) {
            NEMBRO_LOG_OF(c, kNembroLogProgress, "NembroScan:ConvertJobTicket T_GREYSCALE  compression on %d", type);
            return ModeSettings{kGrey, bits, kCompressionJpeg, qFactor};
        }
        NEMBRO_LOG_OF(c, kNembroLogProgress, " NembroScan:ConvertJobTicket T_GREYSCALE  compression off%d", type);
        return ModeSettings{kGrey, bits, kCompressionNone, 0};
    case T_BW:
        NEMBRO_LOG_OF(c, kNembroLogProgress, " NembroScan:ConvertJobTicket bitPerChannel %d", static_cast<int>(bits));
        // Lineart is one bit per pixel whatever byBitsPerChannel says, and it goes uncompressed
        // even when JPEG was chosen.
        return ModeSettings{kGrey, 1, kCompressionNone, 0};
    default:
        return std::nullopt;
    }
}

// The adapter's source line: the first generation names the slide alone.
void logAdapterSource(const NembroScan& c, WORD method, bool infrared, bool secondGeneration)
{
    const int value = static_cast<int>(method);
    if (method == SCAN_METHOD_QPX_POSITIVE) {
        if (infrared)
            NEMBRO_LOG_OF(c, kNembroLogProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Slide - use  %d + IR", value);
        else
            NEMBRO_LOG_OF(c, kNembroLogProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Slide - use  %d", value);
    } else if (secondGeneration) {
        // Reached for negative film on the second generation; a first-generation ticket for film
        // passes through without a source line.
        if (infrared)
            NEMBRO_LOG_OF(c, kNembroLogProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Film - use  %d + IR", value);
        else
            NEMBRO_LOG_OF(c, kNembroLogProgress, " NembroScan:ConvertJobTicket pd_scanner2 - Film - use  %d", value);
    }
}

// What both generations fill alike; `secondGeneration` marks where they differ.
template <class Ticket>
void convertCommon(NembroScan& c, Ticket& t, const SCANNER_PARAMETERS& p, bool secondGeneration)
{
    // The id is 0 when no reservation is held, so Reserve has to come before the conversion if the
    // ticket is to carry one.
    t.reservationId(c.pd_reservation_id);
    t.coordinates(kDeviceCoordinates);
    // The dither and grey channel get their neutral values first, and the steps below change them
    // just where the mode calls for it. A colour ticket therefore keeps the NTSC channel whatever
    // the caller put in wGreyChannel.
    t.bwDither(0);
    t.greyChannel(kGreyNtsc);
    if (const std::optional<ModeSettings> m = modeSettings(c, p, secondGeneration)) {
        t.colorMode(m->colorMode);
        t.bitDepth(m->bitDepth);
        t.compression(m->compression);
        t.compressionQFactor(m->qFactor);
    } else {
        t.colorMode(kGrey);
    }
    // The scan option is compared as a whole value and not as a set of bits, so a combination of
    // options matches none of these tests.
    if (p.dwScanMode == T_BW && p.dwScanOptions == BW_DITHER) t.bwDither(1);
    if (p.dwScanMode != T_COLOR && p.dwScanMode != T_COLOR_S3L) t.greyChannel(greyChannelOf(p.wGreyChannel));
    t.preview(p.dwScanOptions == PREVIEW ? 1 : 0);

    // Infrared exists for second-generation tickets alone; on the first generation the option is
    // passed over without an error.
    const bool infrared = secondGeneration && p.dwScanOptions == IR;
    switch (p.wScanMethod) {
    case SCAN_METHOD_FLATBED:
        t.inputSource(kPlaten);
        break;
    case SCAN_METHOD_ADF:
        t.inputSource(c.pd_duplex == 1 ? kAdfDuplex : kAdfSimplex);
        break;
    case SCAN_METHOD_QPX_POSITIVE:
    case SCAN_METHOD_QPX_NEGATIVE:
        t.inputSource(p.wScanMethod == SCAN_METHOD_QPX_POSITIVE ? kTmaSlide : kTmaFilm);
        // The ticket carries the infrared request in the dither field, which is why the log labels
        // that field IR/bwDither. This has to follow the neutral value set at the top, or it would
        // be wiped out.
        if (infrared) t.bwDither(1);
        logAdapterSource(c, p.wScanMethod, infrared, secondGeneration);
        break;
    // An unknown method is not refused. The paper path in the capabilities decides: 1 means the
    // feeder, in simplex whatever the duplex setting, and another path or missing capabilities
    // mean the platen.
    default: {
        const bool feeder = c.pd_pScannerCap && c.pd_pScannerCap->wPaperPath == 1;
        t.inputSource(feeder ? kAdfSimplex : kPlaten);
        if (feeder)
            NEMBRO_LOG_OF(c, kNembroLogError, " NembroScan:ConvertJobTicket pd_scanner2 - unknown inputSource - use adf %d",
                          static_cast<int>(p.wScanMethod));
        else
            NEMBRO_LOG_OF(c, kNembroLogProgress,
                          " NembroScan:ConvertJobTicket pd_scanner2 - unknown inputSource - use flatbed %d",
                          static_cast<int>(p.wScanMethod));
    }
    }

    t.xResolution(p.wXResolution);
    t.yResolution(p.wYResolution);
    // Position and extent are converted one by one, each rounded down. With 1000 device units per
    // inch, a left edge of 10 becomes 33 and a width of 20 becomes 66, while the right edge at 30
    // would convert to 100, not 99.
    t.xStart(deviceUnits(p.dwLeft, c.pd_pixel_units));
    t.yStart(deviceUnits(p.dwTop, c.pd_pixel_units));
    t.xExtent(deviceUnits(p.dwWidth, c.pd_pixel_units));
    t.yExtent(deviceUnits(p.dwLength, c.pd_pixel_units));
}

// The connection's TCP end point when the session is a network one.
std::optional<IIOP::ListenPoint> networkEndPoint(uint32_t ioType, const HeldConnection& connection)
{
    // Both conditions are needed: the I/O type says what the session is, and the held connection
    // may be empty when the proxy had none to give. Without an end point the caller leaves the
    // ticket's transport fields alone.
    if (ioType != kIoTypeNetwork || !connection) return std::nullopt;
    return IIOP_Transport::end_point_of(connection.get());
}

// The connection is tested for presence and not looked into, since a USB ticket takes fixed class
// codes instead of an address.
bool usbBound(uint32_t ioType, const HeldConnection& connection) { return ioType == kIoTypeUsb && connection; }

}  // namespace

// Refreshes pd_listen_point from the proxy of the generation in use. The conversions must call
// this before they test the transport, because usbBound and networkEndPoint would otherwise judge
// the connection of an earlier ticket.
void NembroScan::BindTicketConnection(bool secondGeneration)
{
    pd_listen_point.reset(secondGeneration ? interfaces_.pd_scanner2.bound_listen_point()
                                           : interfaces_.pd_scanner.bound_listen_point());
    NEMBRO_LOG(kNembroLogProgress, " NembroScan:ConvertJobTicket %s.bound_listen_point()", interfaces_.ProxyName());
}

// Fills the common settings first, then the transport, then the tone map. When the session is
// neither USB nor network with a held connection, the transport fields keep the values the ticket
// came with. The result is success on each path, so a missing connection does not show in the
// status.
nembro_status NembroScan::ConvertJobTicket2(ScanSettings2& ticket, const SCANNER_PARAMETERS* params)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertJobTicket: entry");
    convertCommon(*this, ticket, *params, true);
    BindTicketConnection(true);
    if (usbBound(pd_io_type, pd_listen_point)) {
        ticket.transportType(kTransportUsb);
        ticket.usbClass(kUsbClass);
        ticket.usbSubclass(kUsbSubclass);
        ticket.usbProtocol(kUsbProtocol);
    } else if (const std::optional<IIOP::ListenPoint> end = networkEndPoint(pd_io_type, pd_listen_point)) {
        ticket.transportType(kTransportIp);
        ticket.hostName(end->host);
        ticket.port(end->port);
    }
    // Unlike the first generation, the table is attached for every scan mode once it has been set.
    if (pd_gamma_set == 1) {
        ticket.gammaTable().replace(pd_gamma_table, kGammaTableSize, qv::storage::Copy);
        NEMBRO_LOG(kNembroLogProgress, "NembroScan::ConvertJobTicket FillToneMap");
    }
    NEMBRO_LOG(kNembroLogRecords, "NembroScan::ConvertJobTicket scanSettings");
    return NEMBRO_SUCCESS;
}

// Differs from the second-generation conversion in three ways: it sets the duplex preferences, it
// nests the transport's details in binding members, and it limits the tone map to lineart.
nembro_status NembroScan::ConvertJobTicket(ScanSettings& ticket, const SCANNER_PARAMETERS* params)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:ConvertJobTicket: entry");
    ticket.duplexFirstPreference(kDuplexFirstPreference);
    ticket.duplexSecondPreference(kDuplexSecondPreference);
    convertCommon(*this, ticket, *params, false);
    BindTicketConnection(false);
    // The first generation's tone map travels only with lineart.
    if (params->dwScanMode == T_BW && pd_gamma_set == 1) {
        // The bytes are written in place, so the ticket's table must already have room for
        // kGammaTableSize entries; nothing here resizes it.
        for (uint32_t i = 0; i < kGammaTableSize; ++i) ticket.gammaTable().data()[i] = pd_gamma_table[i];
        NEMBRO_LOG(kNembroLogProgress, "NembroScan::ConvertJobTicket FillToneMap");
    }
    if (usbBound(pd_io_type, pd_listen_point)) {
        ticket.usbBinding().usb_class(kUsbClass);
        ticket.usbBinding().usb_subclass(kUsbSubclass);
        ticket.usbBinding().usb_protocol(kUsbProtocol);
        ticket.transportType(kTransportUsb);
    } else if (const std::optional<IIOP::ListenPoint> end = networkEndPoint(pd_io_type, pd_listen_point)) {
        ticket.ipBinding().port(end->port);
        ticket.ipBinding().hostname(end->host);
        ticket.transportType(kTransportIp);
    }
    NEMBRO_LOG(kNembroLogRecords, "NembroScan::ConvertJobTicket scanSettings");
    return NEMBRO_SUCCESS;
}

// logTicket takes a modifiable reference, so it is given a local copy and the caller's ticket
// stays untouched.
void NembroScan::LogScanSettings2(const ScanSettings2& ticket)
{
    ScanSettings2 t = ticket;
    logTicket(pd_log.get(), t);
}

// Adds the duplex preferences after the shared lines, because second-generation tickets are not
// given these fields in their conversion.
void NembroScan::LogScanSettings(const ScanSettings& ticket)
{
    ScanSettings t = ticket;
    logTicket(pd_log.get(), t);
    NEMBRO_LOG(kNembroLogRecords, "1stPrefDuplexOrient: %ld 2ndPrefDuplexOrient: %ld \n",
               static_cast<long>(t.duplexFirstPreference()), static_cast<long>(t.duplexSecondPreference()));
}

// Builds a fresh ticket, asks the device for the geometry, then stores the answer both for the
// caller and in pd_buffer_info. On a failure neither is written, so the geometry of the last
// successful call stays in place.
template <class Ticket>
nembro_status NembroScan::AskBufferInfo(const SCANNER_PARAMETERS* params, BUFFER_INFO* info)
{
    Ticket ticket;
    ConvertTicket(ticket, params);
    // The geometry of the uncompressed image is asked for.
    if (params->dwScanMode != T_COLOR || params->byBitsPerChannel <= 8) {
        // An 8-bit colour JPEG ticket arrives here as SYCC and has to become sRGB along with
        // losing its compression. Colour above 8 bits skips the block, since modeSettings has
        // already made it uncompressed sRGB.
        if (params->dwScanMode == T_COLOR) ticket.colorMode(kSrgb);
        ticket.compression(kCompressionNone);
        ticket.compressionQFactor(0);
    }
    LogTicket(ticket);
    uint32_t width = 0, height = 0, bytesPerLine = 0;
    const uint32_t result = interfaces_.GetBufferInfo(ticket, width, height, bytesPerLine, pd_ev);
    // The exception is tested before the result, and the three dimensions are read after both
    // tests have passed, so values from a failed call are not passed on.
    if (pd_ev.exception()) {
        const nembro_status failed = pd_ev.check_exception();
        NEMBRO_LOG(kNembroLogError, " NembroScan::GetBufferInfo:err: %s.GetBufferInfo %x", interfaces_.ProxyName(),
                   failed);
        return failed;
    }
    if (result != NEMBRO_SUCCESS) {
        NEMBRO_LOG(kNembroLogProgress, " NembroScan::GetBufferInfo:err: pd_scanner.GetBufferInfo  %x (1=invalid parameter)",
                   result);
        return DeviceStatus(result);
    }
    NEMBRO_LOG(kNembroLogRecords, "NembroScan::GetBufferInfo: Scan Settings After Verification");
    // The ticket is logged a second time because it was handed to the device call; set beside the
    // first listing, this one shows whether the settings differ afterwards.
    LogTicket(ticket);
    // The client's own record is allocated before the caller's structure is filled, so running out
    // of memory leaves both as they were. Later calls reuse the same storage.
    if (!pd_buffer_info) pd_buffer_info.reset(new (std::nothrow) BUFFER_INFO{});
    if (!pd_buffer_info) return SCAN_STATUS_NO_MEMORY;
    info->dwBytesPerLine = bytesPerLine;
    info->dwPixelHeight = height;
    info->dwPixelWidth = width;
    NEMBRO_LOG(kNembroLogDetail, "NembroScan::GetBufferInfo BPL %d Height %d Width %d", static_cast<int>(bytesPerLine),
               static_cast<int>(height), static_cast<int>(width));
    *pd_buffer_info = BUFFER_INFO{};
    pd_buffer_info->dwBytesPerLine = bytesPerLine;
    pd_buffer_info->dwPixelHeight = height;
    pd_buffer_info->dwPixelWidth = width;
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:GetpdBufferInfo 1 BPL %d Height %d Width %d",
               static_cast<int>(bytesPerLine), static_cast<int>(height), static_cast<int>(width));
    return NEMBRO_SUCCESS;
}

// Refuses before a ticket is built, because the conversion would replace the held connection and
// the query needs the device while a page is still open. The generation then picks the ticket
// type, and the rest of the work is shared.
nembro_status NembroScan::GetBufferInfo(const SCANNER_PARAMETERS* params, BUFFER_INFO* info)
{
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetBufferInfo: entry");
    if (RefusedWhilePageOpen("GetBufferInfo")) return SCAN_STATUS_INVALID_STATE;
    const nembro_status status = interfaces_.SecondGeneration() ? AskBufferInfo<ScanSettings2>(params, info)
                                                                : AskBufferInfo<ScanSettings>(params, info);
    NEMBRO_LOG(kNembroLogEntry, "NembroScan:GetBufferInfo: exit [%d]", static_cast<int>(status));
    return status;
}
