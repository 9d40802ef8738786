// Status codes of the broker's operating-system layer: 0 for success, bit 31 for
// a failure; the top nibble 0x9 marks a bad argument, 0x8 a failed operation.
// Callers test these few values, never system error numbers.
#pragma once

#include <cstdint>

using qvOSStatus = uint32_t;

inline constexpr qvOSStatus QVOS_OK = 0;
// Thread or mutex not created, mutex not released.
inline constexpr qvOSStatus QVOS_E_FAILED = 0x80000000;
// A system call on a semaphore failed.
inline constexpr qvOSStatus QVOS_E_SEMAPHORE = 0x80000001;
// The thread runs, but at its creator's priority.
inline constexpr qvOSStatus QVOS_E_PRIORITY = 0x80000060;
// The mutex was taken, but its last owner ended while holding it.
inline constexpr qvOSStatus QVOS_E_ABANDONED = 0x80000080;
// A required pointer argument was null.
inline constexpr qvOSStatus QVOS_E_NULL_POINTER = 0x90000008;

constexpr bool qvOSFailed(qvOSStatus status) { return (status & 0x80000000u) != 0; }
