// Start-up and shutdown of the USB and IEEE 1284.4 profile factories.
#pragma once

#include <cstdint>

// Module start-up callback: phase 0 makes the factories of tag 0xFFFFFFFF and
// tag 0xFFFFFFD4 (each registers itself), phase 1 deletes them again.
void usbProfileModuleCallback(int32_t phase);
