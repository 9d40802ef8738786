// The usable area of an input source, in the device's coordinate unit.
#pragma once

#include "broker/broker.h"

#define SCAN_WINDOW_MEMBERS(M) \
    M(qv::Long, xStart)       \
    M(qv::Long, xExtent)      \
    M(qv::Long, yStart)       \
    M(qv::Long, yExtent)

class ScanWindow : public qv::Record<ScanWindow> {
    QVL_RECORD(ScanWindow, SCAN_WINDOW_MEMBERS)
};
