// The process's sessions, found by their id (the handle the host holds) and
// by their device name (compared byte for byte: names that differ in letter
// case are different sessions). A session stays in both maps while its
// reference count is above 0, and holds a lock of the module meanwhile, so
// that a host which leaves a session open keeps the library loaded.
//
// The table's lock guards both maps and every reference count, and is held
// only inside these operations, never while a session talks to its device.
// A session is handed out by shared ownership, so one that a method found
// lives until the method ends even when another thread closes it meanwhile.
// No session guard is taken under the table's lock.
#pragma once

#include <memory>
#include <mutex>

#include "driver/scanner_session.h"

using SessionPtr = std::shared_ptr<CScannerSession>;

struct OpenedSession {
    SessionPtr session;           // null when a new record could not be made
    LONG referenceCount = 0;      // after the open
};

struct ReleasedSession {
    bool valid = false;
    LONG referenceCount = 0;      // after the release
};

class SessionTable {
public:
    // Finds the session of `deviceName` (fewer than kDeviceNameRoom
    // characters) and adds a reference, or makes it with one reference and
    // a fresh non-zero id.
    static OpenedSession OpenSessionState(const char* deviceName);
    // The session of `sessionId`, or null.
    static SessionPtr GetSessionState(DWORD sessionId);
    static SessionPtr FindSessionByName(const char* deviceName);
    // Drops one reference of a valid session; at 0 the device lock is given
    // back at every level the caller holds and the session leaves the table.
    static ReleasedSession ReleaseSessionState(CScannerSession* session);
    // The session's open references now; a close that finds 1 is the last
    // unless another open of the name comes between.
    static LONG ReferenceCount(const CScannerSession& session);
};
