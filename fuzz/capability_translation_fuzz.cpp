// A capability answer as a device sends it, translated into the toolkit's
// records of a fresh client: byte 0 is the sender's byte-order flag, byte 1
// modulo 3 picks the answer (first generation, second generation, extended:
// the device records' picks of the same answers), and the rest are its CDR
// octets. Every count and index of the answer drives a walk
// over the records.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "scanclient/nembro_scan.h"

namespace {

// The records as a connection has them before its first exchange.
void freshRecords(NembroScan& c)
{
    c.pd_pScannerCap = std::make_unique<SCANNER_CAPABILITIES>();
    c.pd_pADFCap = std::make_unique<ADF_CAPABILITIES>();
    c.pd_pADF2Cap = std::make_unique<ADF2_CAPABILITIES>();
    c.pd_pADF3Cap = std::make_unique<ADF3_CAPABILITIES>();
    c.pd_pCompressionCap = std::make_unique<COMPRESSION_CAPABILITIES>();
    c.pd_pControlPanelCap = std::make_unique<CONTROL_PANEL_CAPABILITIES>();
    c.pd_pQPXCap = std::make_unique<QPX_CAPABILITIES>();
    c.pd_pQPX3Cap = std::make_unique<QPX3_CAPABILITIES>();
    for (auto& t : c.pd_pTemplateCap) t = std::make_unique<TEMPLATE_CAPABILITIES>();
    for (auto& m : c.pd_pMediaCap) m = std::make_unique<MEDIA_CAPABILITIES>();
    for (auto& r : c.pd_pResCaps) r = std::make_unique<RES_CAPABILITIES>();
}

template <class Caps>
void translate(_IOP_SequenceInStream& in, nembro_status (NembroScan::*convert)(const Caps&))
{
    Caps caps;
    if (!in.read(caps)) return;
    NembroScan client("", 5);
    freshRecords(client);
    (client.*convert)(caps);
    // A second answer on the same connection ORs into the same records.
    (client.*convert)(caps);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    _IOP_SequenceInStream in(static_cast<int32_t>(size - 2), data + 2);
    in.set_byte_order(data[0] & 1);
    switch (data[1] % 3) {
    case 0: translate(in, &NembroScan::ConvertCapabilitiesTicket); break;
    case 1: translate(in, &NembroScan::ConvertCapabilitiesTicket2); break;
    default: translate(in, &NembroScan::ConvertCapabilities2xTicket); break;
    }
    return 0;
}
