// The results of the scan job client's operations beside the broker's own
// (broker/core/nembro_status.h): the device's scan results, passed on as they
// come, and the client's results of the page being read.
#pragma once

#include <cstdint>

#include "broker/core/nembro_status.h"

using nembro_status = uint32_t;

inline constexpr nembro_status SCAN_STATUS_INVALID_PARAMETER = 1;
inline constexpr nembro_status SCAN_STATUS_NO_RESOURCES = 2;
inline constexpr nembro_status SCAN_STATUS_INVALID_STATE = 3;
inline constexpr nembro_status SCAN_STATUS_NOT_SUPPORTED = 4;
inline constexpr nembro_status SCAN_STATUS_END_OF_PAGE = 10;
inline constexpr nembro_status SCAN_STATUS_JOB_CANCELLED = 11;
inline constexpr nembro_status SCAN_STATUS_DATA_ERROR = 13;
inline constexpr nembro_status SCAN_STATUS_PIPELINE_ERROR = 14;
inline constexpr nembro_status SCAN_STATUS_NO_MEMORY = 15;
