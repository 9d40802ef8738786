#include "broker/transport/os/os_thread.h"

#include <windows.h>
#include <process.h>

#include <iterator>
#include <new>

#include "broker/transport/os/os_limits.h"

namespace {

// The system's priority of each level, indexed by priority + 2.
constexpr int kThreadPriorityOf[] = {
    THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
};
static_assert(std::size(kThreadPriorityOf) == kOSPriorityHighest - kOSPriorityLowest + 1);

// What the new thread runs; it owns the start record and its own handle.
struct Start {
    qvOSThreadRoutine routine;
    void* argument;
    HANDLE self;
};

unsigned __stdcall Run(void* record)
{
    Start start = *static_cast<Start*>(record);
    delete static_cast<Start*>(record);
    start.routine(start.argument);
    CloseHandle(start.self);
    return 0;
}

}  // namespace

qvOSStatus qvOSThreadStart(qvOSThreadHandle* thread, const char* /*name*/, int32_t priority, int32_t /*unused*/,
                           qvOSThreadRoutine routine, void* argument)
{
    if (thread == nullptr || routine == nullptr) return QVOS_E_NULL_POINTER;
    auto* start = new (std::nothrow) Start{routine, argument, nullptr};
    if (start == nullptr) return QVOS_E_FAILED;
    // Suspended until its priority is set and it knows its handle.
    const uintptr_t made = _beginthreadex(nullptr, 0, Run, start, CREATE_SUSPENDED, nullptr);
    if (made == 0) {
        delete start;
        return QVOS_E_FAILED;
    }
    const HANDLE system = reinterpret_cast<HANDLE>(made);
    start->self = system;
    const bool priorityOk =
        SetThreadPriority(system, kThreadPriorityOf[qvOSClampPriority(priority) - kOSPriorityLowest]) != 0;
    *thread = system;
    ResumeThread(system);
    return priorityOk ? QVOS_OK : QVOS_E_PRIORITY;
}
