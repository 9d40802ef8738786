// The extension of current devices that may need their CCD rows realigned:
// the extended capabilities, the realignment information of the page just
// started and the realignment offsets. A Scan2Ex is made nil and bound only
// by the device's answer to QueryInterface; nothing assigns it.
#pragma once

#include <cstdint>

#include "broker/broker.h"
#include "protocol/scan/realignment_data.h"
#include "protocol/scan/realignment_info.h"
#include "protocol/scan2/client_stub.h"
#include "protocol/scan2/proxy.h"
#include "protocol/scan2/scan_capabilities2x.h"

class Scan2Ex : public qv::Proxy<Scan2Ex> {
public:
    static constexpr const char* kRepositoryId = "IDL:Scan2Ex:1.0";

    Scan2Ex() = default;
    Scan2Ex(const Scan2Ex& other) = default;
    Scan2Ex& operator=(const Scan2Ex&) = delete;

    virtual uint32_t GetCapabilitiesEx(ScanCapabilities2x& scanCapabilities2x, _QVL_Environment& env)
    {
        return qv::TwoWay<Scan2Ex, "GetCapabilitiesEx", "scanCapabilities2x">::call(*this, env,
                                                                                     QVL_OUT(scanCapabilities2x));
    }
    virtual uint32_t GetRealignmentInfo(RealignmentInfo& realignmentInfo, _QVL_Environment& env)
    {
        return qv::TwoWay<Scan2Ex, "GetRealignmentInfo", "realignmentInfo">::call(*this, env,
                                                                                   QVL_OUT(realignmentInfo));
    }
    // The record goes out as the previous reply left it, offsets included,
    // and the device's answer replaces it.
    virtual uint32_t GetRealignmentData(RealignmentData& realignmentData, _QVL_Environment& env)
    {
        return qv::TwoWay<Scan2Ex, "GetRealignmentData", "realignmentData">::call(*this, env,
                                                                                   QVL_INOUT(realignmentData));
    }
};
