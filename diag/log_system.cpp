/*
 * Log lines get their ids, clocks and path through one atomic pointer, which starts at the real
 * services; ScopedLogSystem swaps in another table and its destructor puts the previous one back.
 */
#include "diag/log_system.h"

#include <atomic>

#include "platform/module_file_name.h"
#include "platform/process_ids.h"
#include "platform/tick_count.h"

namespace {

DWORD ownModuleFileName(LPSTR buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); }

constexpr LogSystem kRealSystem = {
    .processId = GetCurrentProcessId,
    .threadId = GetCurrentThreadId,
    .tickCount = GetTickCount,
    .localTime = GetLocalTime,
    .moduleFileName = ownModuleFileName,
};

std::atomic<const LogSystem*>& inForce()
{
    static std::atomic<const LogSystem*> table{&kRealSystem};
    return table;
}

} // namespace

const LogSystem& CurrentLogSystem() { return *inForce().load(); }

// Only the address is kept, so `replacement` must outlive this object.
ScopedLogSystem::ScopedLogSystem(const LogSystem& replacement) : previous_(inForce().exchange(&replacement)) {}

ScopedLogSystem::~ScopedLogSystem() { inForce().store(previous_); }
