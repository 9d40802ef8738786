// What the test's own process holds of the system, for the tests that show
// that repeated work leaves nothing behind. Each system has its form beside
// this file.
#pragma once

#include <cstdint>

namespace qv::test {

// The descriptors (Linux) or handles (Windows) that the process has open.
uint32_t OpenHandleCount();

// The process's resident memory (its working set on Windows), in kilobytes.
int64_t ResidentKilobytes();

}  // namespace qv::test
