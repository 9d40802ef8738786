// Status codes of the broker's operating-system layer: 0 for success, bit 31 for
// a failure; the top nibble 0x9 marks a bad argument, 0x8 a failed operation.
// Callers test these few values, never system error numbers.
#pragma once

#include <cstdint>

using qvOSStatus = uint32_t;

inline constexpr qvOSStatus QVOS_OK = 0;
// Thread or mutex not created, mutex not released; a wait set is full; a
// looked-up address is longer than the caller takes.
inline constexpr qvOSStatus QVOS_E_FAILED = 0x80000000;
// A system call failed (on a semaphore, a socket, a look-up or a wait).
inline constexpr qvOSStatus QVOS_E_SYSTEM = 0x80000001;
// The thread runs, but at its creator's priority.
inline constexpr qvOSStatus QVOS_E_PRIORITY = 0x80000060;
// The mutex was taken, but its last owner ended while holding it.
inline constexpr qvOSStatus QVOS_E_ABANDONED = 0x80000080;
// A required pointer argument was null.
inline constexpr qvOSStatus QVOS_E_NULL_POINTER = 0x90000008;

// Codes of the socket wrappers and wait sets. Each wrapper reaches them from
// the system's error through its own table (net_error_map.h).
// No memory for a handle or wait set; any other failure of socket, bind,
// listen, accept, connect and send.
inline constexpr qvOSStatus QVNET_E_FAILED = 0x80000004;
inline constexpr qvOSStatus QVNET_E_IN_PROGRESS = 0x80000006;  // also would-block on send and recv
inline constexpr qvOSStatus QVNET_E_NOT_LISTENING = 0x80000008;  // accept on a socket that does not listen
inline constexpr qvOSStatus QVNET_E_WAIT_TIMEOUT = 0x8000000C;
inline constexpr qvOSStatus QVNET_E_CONNECTION_ABORTED = 0x80000044;
inline constexpr qvOSStatus QVNET_E_CONNECTION_REFUSED = 0x80000045;
inline constexpr qvOSStatus QVNET_E_CONNECTION_RESET = 0x80000046;
inline constexpr qvOSStatus QVNET_E_HOST_UNREACHABLE = 0x80000049;
inline constexpr qvOSStatus QVNET_E_NETWORK_DOWN = 0x8000004B;
inline constexpr qvOSStatus QVNET_E_NETWORK_RESET = 0x8000004C;
inline constexpr qvOSStatus QVNET_E_NETWORK_UNREACHABLE = 0x8000004D;
inline constexpr qvOSStatus QVNET_E_BAD_OPTION = 0x8000004E;
inline constexpr qvOSStatus QVNET_E_WOULD_BLOCK = 0x80000050;  // on accept and connect
inline constexpr qvOSStatus QVNET_E_TIMED_OUT = 0x80000055;
inline constexpr qvOSStatus QVNET_E_FAMILY_NOT_SUPPORTED = 0x90020042;  // on socket
inline constexpr qvOSStatus QVNET_E_NULL_LINGER = 0x90030008;
inline constexpr qvOSStatus QVNET_E_MESSAGE_TOO_LONG = 0x90050004;  // on recv
inline constexpr qvOSStatus QVNET_E_BAD_BUFFER = 0x90050008;
inline constexpr qvOSStatus QVNET_E_NULL_WAIT_SET = 0x900B0008;
inline constexpr qvOSStatus QVNET_E_NULL_WAIT_SET_OUT = 0x900B0009;
inline constexpr qvOSStatus QVNET_E_BAD_ADDRESS_LENGTH = 0x900C0008;
inline constexpr qvOSStatus QVNET_E_BAD_INTEREST = 0x900D0008;
inline constexpr qvOSStatus QVNET_E_PROTOCOL_NOT_SUPPORTED = 0x900F0007;
inline constexpr qvOSStatus QVNET_E_WRONG_PROTOCOL = 0x900F0008;
inline constexpr qvOSStatus QVNET_E_ALREADY_BOUND = 0x90110002;
// A null handle, one that is not in the wait set, or not a socket.
inline constexpr qvOSStatus QVNET_E_BAD_HANDLE = 0x90110008;
inline constexpr qvOSStatus QVNET_E_ALREADY_CONNECTED = 0x9011004A;
inline constexpr qvOSStatus QVNET_E_NOT_CONNECTED = 0x90110050;
inline constexpr qvOSStatus QVNET_E_NOT_SUPPORTED = 0x90110051;
inline constexpr qvOSStatus QVNET_E_SHUT_DOWN = 0x90110053;
// A null address; access denied on connect and send.
inline constexpr qvOSStatus QVNET_E_BAD_ADDRESS = 0x90130008;
inline constexpr qvOSStatus QVNET_E_ADDRESS_IN_USE = 0x90130040;
inline constexpr qvOSStatus QVNET_E_ADDRESS_NOT_AVAILABLE = 0x90130041;
inline constexpr qvOSStatus QVNET_E_ADDRESS_FAMILY = 0x90130042;  // on connect
inline constexpr qvOSStatus QVNET_E_SOCKET_TYPE_NOT_SUPPORTED = 0x90150007;
inline constexpr qvOSStatus QVNET_E_SELECT_INVALID = 0x90160000;
inline constexpr qvOSStatus QVNET_E_ACCEPT_FAULT = 0x901F0008;

constexpr bool qvOSFailed(qvOSStatus status) { return (status & 0x80000000u) != 0; }
