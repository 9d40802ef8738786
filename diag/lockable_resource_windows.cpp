#include "diag/lockable_resource.h"

#include <string>

namespace {

// Without a namespace prefix: the log's writers meet in their logon session.
std::string SemaphoreName(const char* path)
{
    std::string name;
    for (const char* c = path; *c; ++c)
        if (*c != '\\' && *c != ':') name += *c;
    return name;
}

} // namespace

CLockableResource::CLockableResource(const char* name)
{
    if (!name || !*name) return;
    const std::string semaphoreName = SemaphoreName(name);
    if (!semaphoreName.empty()) semaphore_ = NamedSemaphore::Create(semaphoreName, 1, 1);
}

CLockableResource::~CLockableResource() { Unlock(); }

BOOL CLockableResource::Lock(DWORD milliseconds)
{
    if (!semaphore_ || semaphore_->Wait(milliseconds) != WAIT_OBJECT_0) return FALSE;
    owner_ = GetCurrentProcessId();
    return TRUE;
}

BOOL CLockableResource::Unlock()
{
    if (owner_ == 0 || owner_ != GetCurrentProcessId()) return FALSE;
    owner_ = 0;
    return semaphore_->Release();
}
