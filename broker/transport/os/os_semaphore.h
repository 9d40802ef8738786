// Counting semaphores of the broker's operating-system layer, with a maximum
// count that a post may not pass.
#pragma once

#include <cstdint>

#include "broker/transport/os/os_status.h"

struct qvOSSemObject;
using qvOSSemHandle = qvOSSemObject*;

// The kind flag that makes a binary semaphore (maximum count 1); every other
// value gives the largest maximum, 0x7FFFFFFF.
inline constexpr int32_t kOSSemBinary = 1;

// Makes a semaphore in *semaphore holding `initialCount` (which must lie in
// 0..maximum). QVOS_E_SYSTEM when the arguments are wrong or none could be made.
qvOSStatus qvOSSemCreate(qvOSSemHandle* semaphore, int32_t kind, int32_t initialCount);

// Closes a semaphore; no thread may still wait on it. QVOS_E_SYSTEM for null.
qvOSStatus qvOSSemClose(qvOSSemHandle semaphore);

// Raises the count by one and wakes one waiter. QVOS_E_SYSTEM for null and
// when the count is already at its maximum (it stays there).
qvOSStatus qvOSSemPost(qvOSSemHandle semaphore);

// Waits without time-out until the count is above 0, then lowers it by one.
// QVOS_E_SYSTEM for null.
qvOSStatus qvOSSemWait(qvOSSemHandle semaphore);
