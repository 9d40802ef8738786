// The scan interface of current devices: the operations of the first
// generation over its own ticket and capability records, and the orientation
// of the transparent-media adapter's template. A Scan2 is bound only by the
// device's answer to QueryInterface.
#pragma once

#include <cstdint>

#include "broker/broker.h"
#include "protocol/scan/scan_settings2.h"
#include "protocol/scan2/scan_capabilities2.h"
#include "protocol/scan2/scan_operations.h"

class Scan2 : public qv::ScanOperations<Scan2, ScanSettings2, ScanCapabilities2> {
public:
    static constexpr const char* kRepositoryId = "IDL:Scan2:1.0";

    Scan2() = default;
    Scan2(const Scan2& other) = default;
    Scan2& operator=(const Scan2& other) = default;

    virtual uint32_t QueryTMAOrientation(uint32_t reservationId, int32_t& tmaOrientation, _QVL_Environment& env)
    {
        return qv::TwoWay<Scan2, "QueryTMAOrientation", "reservationId", "tmaOrientation">::call(
            *this, env, QVL_IN(reservationId), QVL_OUT(tmaOrientation));
    }
};
