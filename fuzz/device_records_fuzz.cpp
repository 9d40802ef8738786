// A record of the device protocol as the device sends it: byte 0 is the
// sender's byte-order flag, byte 1 picks the record (a job ticket as it comes
// back, the status, an image packet, the realignment answers, the capability
// answers of both generations and the extended one), and the rest
// are its CDR octets, read in place into a default record. What was read is
// then written again and copied.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "broker/transport/cdr/iop_sequence_in_stream.h"
#include "broker/transport/cdr/iop_sequence_out_stream.h"
#include "protocol/scan/ip_binding.h"
#include "protocol/scan/range_value.h"
#include "protocol/scan/realignment_data.h"
#include "protocol/scan/realignment_info.h"
#include "protocol/scan/scan_capabilities.h"
#include "protocol/scan/scan_packet.h"
#include "protocol/scan/scan_settings.h"
#include "protocol/scan/scan_settings2.h"
#include "protocol/scan/scan_status.h"
#include "protocol/scan/usb_binding.h"
#include "protocol/scan2/scan_capabilities2.h"
#include "protocol/scan2/scan_capabilities2x.h"

namespace {

template <class R>
void readWriteCopy(_IOP_SequenceInStream& in)
{
    R record;
    if (!in.read(record)) return;
    _IOP_SequenceOutStream out(256);
    out.write(record);
    R copy = record;
    copy = record;
    _Nembro_Value clone = record._clone();
    clone.release();
}

using Reader = void (*)(_IOP_SequenceInStream&);
const Reader kReaders[] = {
    &readWriteCopy<ScanSettings>,    &readWriteCopy<ScanSettings2>, &readWriteCopy<ScanStatus>,
    &readWriteCopy<ScanPacket>,      &readWriteCopy<RealignmentInfo>, &readWriteCopy<RealignmentData>,
    &readWriteCopy<IPBinding>,       &readWriteCopy<UsbBinding>,    &readWriteCopy<RangeValue>,
    &readWriteCopy<ScanCapabilities>, &readWriteCopy<ScanCapabilities2>, &readWriteCopy<ScanCapabilities2x>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    _IOP_SequenceInStream in(static_cast<int32_t>(size - 2), data + 2);
    in.set_byte_order(data[0] & 1);
    kReaders[data[1] % std::size(kReaders)](in);
    return 0;
}
