/*
 * Hands back Winsock's own per-thread error number, which needs no translation.
 */
#include "broker/transport/os/winsock_error.h"

int32_t qvNetLastError() { return WSAGetLastError(); }
