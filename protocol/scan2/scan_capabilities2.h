// A second-generation device's capability answer: its model, its input
// sources, the coordinate unit of their windows, the size of its control
// panel's destination list and its vendor code.
#pragma once

#include "broker/broker.h"
#include "protocol/scan2/input_source2.h"

#define SCAN_CAPABILITIES2_MEMBERS(M)                        \
    M(qv::String, modelId)                                  \
    M(qv::Owned<_QVL_Sequence<InputSource2>>, inputSources) \
    M(qv::ULong, coordinates)                               \
    M(qv::ULong, maxFrontPanelEntries)                      \
    M(qv::ULong, scanVendor)

class ScanCapabilities2 : public qv::Record<ScanCapabilities2> {
    QVL_RECORD(ScanCapabilities2, SCAN_CAPABILITIES2_MEMBERS)
};
