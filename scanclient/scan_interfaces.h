// The device's interfaces as the client holds them: the scan interface of
// each generation, the second generation's realignment extension and the
// root Device, with the generation chosen when connecting. The operations
// that both generations carry under one name go from here to the one in use,
// so that no caller picks between them; the two that carry a job ticket go to
// the interface of the ticket's generation.
#pragma once

#include <cstdint>

#include "broker/broker.h"
#include "protocol/scan/scan.h"
#include "protocol/scan/scan_settings.h"
#include "protocol/scan/scan_settings2.h"
#include "protocol/scan/scan_status.h"
#include "protocol/scan2/device.h"
#include "protocol/scan2/scan2.h"
#include "protocol/scan2/scan2_ex.h"

class ScanInterfaces {
public:
    // True when Scan2 is the scan interface, false when Scan is.
    bool SecondGeneration() const { return pd_scan2 == 1; }
    // The scan proxy's name in the client's log lines.
    const char* ProxyName() const { return SecondGeneration() ? "pd_scanner2" : "pd_scanner"; }
    // The connection the scan interface in use is bound to; null before its
    // first call.
    _Nembro_Transport_ListeningPoint* bound_listen_point() const;

    void userReadyToScan(uint32_t state, _QVL_Environment& env);
    uint32_t userReadyToScan(_QVL_Environment& env);
    uint32_t Reserve(uint32_t& reservationId, uint32_t timeout, _QVL_Environment& env);
    uint32_t Unreserve(uint32_t reservationId, _QVL_Environment& env);
    uint32_t GetStatus(ScanStatus& status, _QVL_Environment& env);
    void CancelJob(uint32_t jobId, _QVL_Environment& env);
    void StartPage(uint32_t jobId, _QVL_Environment& env);
    uint32_t GetSpfFile(_Nembro_String& file, uint32_t& encryption, _QVL_Environment& env);

    uint32_t SubmitJob(ScanSettings& ticket, uint32_t& jobId, _QVL_Environment& env)
    {
        return pd_scanner.SubmitJob(ticket, jobId, env);
    }
    uint32_t SubmitJob(ScanSettings2& ticket, uint32_t& jobId, _QVL_Environment& env)
    {
        return pd_scanner2.SubmitJob(ticket, jobId, env);
    }
    uint32_t GetBufferInfo(ScanSettings& ticket, uint32_t& width, uint32_t& height, uint32_t& bytesPerLine,
                           _QVL_Environment& env)
    {
        return pd_scanner.GetBufferInfo(ticket, width, height, bytesPerLine, env);
    }
    uint32_t GetBufferInfo(ScanSettings2& ticket, uint32_t& width, uint32_t& height, uint32_t& bytesPerLine,
                           _QVL_Environment& env)
    {
        return pd_scanner2.GetBufferInfo(ticket, width, height, bytesPerLine, env);
    }

    // Lets go of the references; the generation stays as it was chosen.
    void Release();

    Scan pd_scanner;
    Scan2 pd_scanner2;
    Scan2Ex pd_scanner2Ex;
    Device pd_device;
    int32_t pd_scan2 = 0;
    // 1 when pd_scanner2Ex was obtained.
    int32_t pd_scan2Ex = 0;
};
