/*
 * Emits the record base's member definitions for ScanPacket in this unit.
 */
#include "protocol/scan/scan_packet.h"

template class qv::Record<ScanPacket>;
