// The first-generation job ticket: what to scan, the 256-octet tone map and
// the connection, TCP or USB, on which the device is to send the image.
#pragma once

#include "broker/broker.h"
#include "protocol/scan/ip_binding.h"
#include "protocol/scan/job_ticket_members.h"
#include "protocol/scan/usb_binding.h"

// The tone map: always 256 octets, entry i for input value i; zero until set.
using GammaArray = _QVL_Array<256, unsigned char>;

#define SCAN_SETTINGS_MEMBERS(M)            \
    JOB_TICKET_COMMON_MEMBERS(M)            \
    M(qv::ULong, duplexFirstPreference)    \
    M(qv::ULong, duplexSecondPreference)   \
    M(qv::Owned<GammaArray>, gammaTable)   \
    M(qv::ULong, transportType)            \
    M(qv::Owned<IPBinding>, ipBinding)     \
    M(qv::Owned<UsbBinding>, usbBinding)   \
    M(qv::ULong, reservationId)

class ScanSettings : public qv::Record<ScanSettings> {
    QVL_RECORD(ScanSettings, SCAN_SETTINGS_MEMBERS)
};
