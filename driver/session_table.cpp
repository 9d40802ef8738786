#include "driver/session_table.h"

#include <cstdint>
#include <map>
#include <new>
#include <string>

#include "diag/critical_section2.h"
#include "driver/com_module.h"
#include "platform/immortal.h"

namespace {

// Built when the driver loads, in this order. The maps are never destroyed:
// at process exit the sessions they hold must not be ended (their sockets and
// locks belong to threads that are gone), and at an unload that the module's
// count allows they are empty.
Immortal<std::map<std::string, SessionPtr>> SessionNames;
Immortal<std::map<DWORD, SessionPtr>> SessionIds;
std::map<std::string, SessionPtr>& SessionNameMap = SessionNames.get();
std::map<DWORD, SessionPtr>& SessionIdMap = SessionIds.get();
CCriticalSection2 SessionTableLock;

struct StorageFree {
    void operator()(void* storage) const { ::operator delete(storage); }
};

// Starts from the record's address so that ids differ between loads; never 0
// and never one in use. Caller holds SessionTableLock.
DWORD ChooseSessionId(const void* record)
{
    DWORD id = static_cast<DWORD>(reinterpret_cast<uintptr_t>(record));
    while (id == 0 || SessionIdMap.contains(id)) ++id;
    return id;
}

}  // namespace

OpenedSession SessionTable::OpenSessionState(const char* deviceName)
{
    CAutoCriticalSection guard(&SessionTableLock);
    OpenedSession opened;
    if (SessionPtr found = FindSessionByName(deviceName)) {
        opened.referenceCount = ++found->nSessionReferenceCount;
        opened.session = std::move(found);
        return opened;
    }
    // The id comes from the storage the record will have, so the storage is
    // had first and the record built in it.
    std::unique_ptr<void, StorageFree> storage(::operator new(sizeof(CScannerSession), std::nothrow));
    if (!storage) return opened;
    CScannerSession* made = new (storage.get()) CScannerSession(deviceName, ChooseSessionId(storage.get()));
    storage.release();  // the record owns it now
    SessionPtr session(made, [](CScannerSession* s) {
        s->~CScannerSession();
        ::operator delete(s);
    });
    SessionIdMap.emplace(session->dwSessionID, session);
    SessionNameMap.emplace(session->szDeviceName, session);
    // An open session holds a connection and the device lock, which the
    // library must stay loaded to give back.
    ModuleLock();
    opened.referenceCount = session->nSessionReferenceCount;
    opened.session = std::move(session);
    return opened;
}

SessionPtr SessionTable::GetSessionState(DWORD sessionId)
{
    CAutoCriticalSection guard(&SessionTableLock);
    const auto found = SessionIdMap.find(sessionId);
    return found == SessionIdMap.end() ? nullptr : found->second;
}

SessionPtr SessionTable::FindSessionByName(const char* deviceName)
{
    CAutoCriticalSection guard(&SessionTableLock);
    const auto found = SessionNameMap.find(deviceName);
    return found == SessionNameMap.end() ? nullptr : found->second;
}

ReleasedSession SessionTable::ReleaseSessionState(CScannerSession* session)
{
    CAutoCriticalSection guard(&SessionTableLock);
    ReleasedSession released;
    if (!session || session->dwCheckValue != kSessionCheckValue) return released;
    released.valid = true;
    released.referenceCount = --session->nSessionReferenceCount;
    if (released.referenceCount > 0) return released;
    if (session->Lock.IsLocked())
        while (session->Lock.Unlock() == TRUE) {}
    SessionNameMap.erase(session->szDeviceName);
    SessionIdMap.erase(session->dwSessionID);
    // A method still holding the record finds it closed.
    session->dwCheckValue = 0;
    ModuleUnlock();
    return released;
}

LONG SessionTable::ReferenceCount(const CScannerSession& session)
{
    CAutoCriticalSection guard(&SessionTableLock);
    return session.nSessionReferenceCount;
}
