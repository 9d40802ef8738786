// The scan job client's life: its defaults, what it owns, and the switches
// the scanner object hands over.
#include "scanclient/nembro_scan.h"

#include <new>

#include "scanclient/nembro_scan_log.h"

NembroScan::NembroScan(const char* io_name, int32_t io_type)
    : pd_io_type(static_cast<uint32_t>(io_type)), pd_io_name(io_name), pd_log(new (std::nothrow) CLog)
{
    pd_ev.setTimeout(_QVL_TimeVal(kCallDurationSeconds, 0));
    NEMBRO_LOG(kNembroLogEntry, "NembroScan Constructor entry");
}

NembroScan::~NembroScan()
{
    // The resolution records are freed here one by one, which gives each a log line; the other
    // records go with their members after this body.
    for (std::unique_ptr<RES_CAPABILITIES>& res : pd_pResCaps) {
        if (!res) continue;
        NEMBRO_LOG(kNembroLogProgress, "NembroScan:deleting pd_pResCaps wScanMethod %d", res->wScanMethod);
        res.reset();
    }
    // Released after the last log line, yet before the page reader, which is destroyed once the
    // body ends.
    pd_log.reset();
}

void NembroScan::SetSwitchValues(uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3)
{
    pd_switch1 = dwValue1;
    pd_switch2 = dwValue2;
    pd_switch3 = dwValue3;
    // The casts match %d, so a value above 2147483647 is logged as negative: 0xFFFFFFFF shows as
    // -1.
    NEMBRO_LOG(kNembroLogProgress, "NembroScan:SetSwitchValues:  dwValue1 %d dwValue2 %d dwValue3 %d",
               static_cast<int>(dwValue1), static_cast<int>(dwValue2), static_cast<int>(dwValue3));
}
