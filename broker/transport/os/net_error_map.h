// The status a socket wrapper returns for a system error: one fixed table per
// operation over socket error numbers, and a catch-all code for every number
// that its table does not list.
#pragma once

#include <cstdint>

#include "broker/transport/os/os_status.h"

enum class qvNetOperation {
    Socket,
    Bind,
    Listen,
    Accept,
    Connect,
    GetSockName,
    Send,
    Recv,
    SetLinger,
    // Setting a socket's send or receive time-out: no pointer of the caller's
    // reaches the system, so an invalid value is not a null pointer.
    SetTimeout,
    GetHostName,
    GetHostByName,
    // Selecting a member's network events in a wait set's poll and wait.
    Select,
    // Closing a socket: every failure is the same.
    Close,
};

// The status of `operation` failing with socket error number `winsockError`.
qvOSStatus qvNetMapError(qvNetOperation operation, int32_t winsockError);

// The status of `operation` failing with the calling thread's last socket
// error (qvNetLastError).
qvOSStatus qvNetMapLastError(qvNetOperation operation);
