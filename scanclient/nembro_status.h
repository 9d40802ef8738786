// The status word of every scan job client operation: success, the device's
// own results 1 to 4, the client's results, and the broker's words for a
// call that left a system exception. The scanner object turns each into an
// HRESULT and a toolkit code.
#pragma once

#include <cstdint>

#include "broker/core/nembro_status.h"

using nembro_status = uint32_t;

// The device's results, passed on as they came.
inline constexpr nembro_status SCAN_STATUS_INVALID_PARAMETER = 1;
inline constexpr nembro_status SCAN_STATUS_NO_RESOURCES = 2;
inline constexpr nembro_status SCAN_STATUS_INVALID_STATE = 3;
inline constexpr nembro_status SCAN_STATUS_NOT_SUPPORTED = 4;
// The highest result a device may give; anything above it is no status of
// the device (see DeviceStatus).
inline constexpr nembro_status SCAN_STATUS_LAST_DEVICE_RESULT = SCAN_STATUS_NOT_SUPPORTED;

// The client's own results.
inline constexpr nembro_status SCAN_STATUS_END_OF_PAGE = 10;
inline constexpr nembro_status SCAN_STATUS_JOB_CANCELLED = 11;
inline constexpr nembro_status SCAN_STATUS_DATA_ERROR = 13;
inline constexpr nembro_status SCAN_STATUS_PIPELINE_ERROR = 14;
inline constexpr nembro_status SCAN_STATUS_NO_MEMORY = 15;

// A device operation's result as a status of the client: the device's
// results unchanged, and any word above them a failure the scanner object
// can only report as one. A device that answers 10 must never end a page
// nor pass for success.
constexpr nembro_status DeviceStatus(uint32_t result)
{
    return result <= SCAN_STATUS_LAST_DEVICE_RESULT ? result : NEMBRO_SYSTEM_EXCEPTION;
}
