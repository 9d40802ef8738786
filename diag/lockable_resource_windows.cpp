#include "diag/lockable_resource.h"

#include <string>

#include "platform/process_ids.h"

// The name carries no namespace prefix: the semaphore lives in the local
// namespace of the logon session, which every process of the session that
// writes the same file shares.
CLockableResource::CLockableResource(const char* name)
{
    if (!name || !*name) return;
    std::string stripped;
    for (const char* c = name; *c; ++c)
        if (*c != '\\' && *c != ':') stripped += *c;
    hold_.semaphore = NamedSemaphore::Create(stripped, 1, 1);
}

// Closing the handle afterwards is the semaphore's own destructor.
CLockableResource::~CLockableResource() { Unlock(); }

BOOL CLockableResource::Lock(DWORD milliseconds)
{
    if (!hold_.semaphore || hold_.semaphore->Wait(milliseconds) != WAIT_OBJECT_0) return FALSE;
    owner_ = GetCurrentProcessId();
    return TRUE;
}

BOOL CLockableResource::Unlock()
{
    if (owner_ == 0 || owner_ != GetCurrentProcessId()) return FALSE;
    owner_ = 0;
    return hold_.semaphore->Release();
}
