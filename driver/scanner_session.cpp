/*
 * Builds a session record whose name copy is cut to fit and zero-terminated.
 */
#include "driver/scanner_session.h"

#include <cstring>

CScannerSession::CScannerSession(const char* deviceName, DWORD sessionId) : dwSessionID(sessionId), Lock(deviceName)
{
    std::strncpy(szDeviceName, deviceName, sizeof szDeviceName - 1);
}
