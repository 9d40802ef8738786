// What the device reports of its feeder and current job.
#pragma once

#include "broker/broker.h"

#define SCAN_STATUS_MEMBERS(M)     \
    M(qv::ULong, adfState)        \
    M(qv::ULong, currentJobId)

class ScanStatus : public qv::Record<ScanStatus> {
    QVL_RECORD(ScanStatus, SCAN_STATUS_MEMBERS)
};
