// Start-up and shutdown of the TCP profile factories.
#pragma once

#include <cstdint>

// Module start-up callback: phase 0 makes the factories of tag 0 and tag
// 0x08104804 (each registers itself), phase 1 deletes them again.
void iiopProfileModuleCallback(int32_t phase);
