// A first-generation device's whole capability answer: its model, its input
// sources, the coordinate unit of their windows, the size of its front
// panel's destination list and its scan engine's vendor code.
#pragma once

#include "broker/broker.h"
#include "protocol/scan/input_source.h"

#define SCAN_CAPABILITIES_MEMBERS(M)                        \
    M(qv::String, modelId)                                 \
    M(qv::Owned<_QVL_Sequence<InputSource>>, inputSources) \
    M(qv::ULong, coordinates)                              \
    M(qv::ULong, maxFrontPanelEntries)                     \
    M(qv::ULong, scanVendor)

class ScanCapabilities : public qv::Record<ScanCapabilities> {
    QVL_RECORD(ScanCapabilities, SCAN_CAPABILITIES_MEMBERS)
};
