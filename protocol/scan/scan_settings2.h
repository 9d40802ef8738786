// The second-generation job ticket: the first generation's settings with the
// tone map as a sequence (empty, or 256 octets) and the data connection as
// flat members.
#pragma once

#include "broker/broker.h"
#include "protocol/scan/job_ticket_members.h"

#define SCAN_SETTINGS2_MEMBERS(M)                           \
    JOB_TICKET_COMMON_MEMBERS(M)                            \
    M(qv::Owned<_QVL_Sequence<unsigned char>>, gammaTable) \
    M(qv::ULong, transportType)                            \
    M(qv::ULong, reservationId)                            \
    M(qv::UShort, port)                                    \
    M(qv::String, hostName)                                \
    M(qv::Octet, usbClass)                                 \
    M(qv::Octet, usbSubclass)                              \
    M(qv::Octet, usbProtocol)

class ScanSettings2 : public qv::Record<ScanSettings2> {
    QVL_RECORD(ScanSettings2, SCAN_SETTINGS2_MEMBERS)
};
