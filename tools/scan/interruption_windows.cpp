// Interrupts on Windows: a console control handler for Ctrl+C, Ctrl+Break and
// the console's close, which records the event and wakes a watcher thread;
// the system may hold back the next event until a handler has returned, so
// a handler never waits for the scan. The close is the exception: the system
// ends the process as soon as its handler returns, so that handler waits
// until the scan's own exit or the watcher's has ended the process first.
#include "tools/scan/interruption.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "platform/immortal.h"
#include "tools/scan/device_lock_name.h"

namespace {

struct ConsoleEvent {
    DWORD type;
    int status;
    const char* name;
};
// Ctrl+C ends with SIGINT's status, as elsewhere; Ctrl+Break with that of
// the runtime's SIGBREAK (21); the console's close is a hang-up, SIGHUP's (1).
constexpr ConsoleEvent kTaken[] = {
    {CTRL_C_EVENT, 128 + 2, "Ctrl+C"},
    {CTRL_BREAK_EVENT, 128 + 21, "Ctrl+Break"},
    {CTRL_CLOSE_EVENT, 128 + 1, "the console's close"},
};

const ConsoleEvent* EventOf(DWORD type)
{
    for (const ConsoleEvent& e : kTaken)
        if (e.type == type) return &e;
    return nullptr;
}

std::atomic<const ConsoleEvent*> first{nullptr};
std::atomic<const ConsoleEvent*> second{nullptr};

// What the process must not leave behind, and whether the scan has ended,
// shared by the scan, the handler and the watcher.
struct Leftovers {
    std::mutex mutex;
    bool ended = false;
    HANDLE wake = nullptr;        // set by each event
    HANDLE endedEvent = nullptr;  // set once the scan has ended
    std::filesystem::path temporary;
    std::string lock;  // the device lock's semaphore, while this process holds it
};

// Never torn down: the watcher may still look at it while the process ends.
Leftovers& leftovers()
{
    static Immortal<Leftovers> l;
    return l.get();
}

// Ends the process at once with the first event's status, removing what the
// destructors would have, after the line that says why: a second interrupt
// named `second`, or a clean-up that overran. Nothing when the scan has
// ended already.
void EndNow(const char* second, bool overran)
{
    Leftovers& l = leftovers();
    std::lock_guard lock(l.mutex);
    if (l.ended) return;
    // The file is open to deletion, which takes effect when its handle
    // closes with the process.
    if (!l.temporary.empty()) DeleteFileW(l.temporary.c_str());
    // A semaphore has no owner, so the unit this process took stays taken
    // for every other unless it is given back.
    if (!l.lock.empty()) {
        const HANDLE semaphore = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, l.lock.c_str());
        if (semaphore) {
            ReleaseSemaphore(semaphore, 1, nullptr);
            CloseHandle(semaphore);
        }
    }
    std::fprintf(stderr, "%s\n", InterruptedLine(first.load()->name, second, overran).c_str());
    std::fflush(stderr);
    // As _exit elsewhere: no destructor and no library's detach runs.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(first.load()->status));
}

DWORD WINAPI Watch(void*)
{
    Leftovers& l = leftovers();
    WaitForSingleObject(l.wake, INFINITE);
    const HANDLE ends[] = {l.endedEvent, l.wake};
    switch (WaitForMultipleObjects(2, ends, FALSE, kInterruptCleanUpMs)) {
    case WAIT_OBJECT_0:
        break;
    case WAIT_OBJECT_0 + 1:
        EndNow(second.load()->name, false);
        break;
    default:
        EndNow(nullptr, true);
    }
    return 0;
}

BOOL WINAPI OnConsoleEvent(DWORD type)
{
    const ConsoleEvent* event = EventOf(type);
    if (!event) return FALSE;
    const ConsoleEvent* none = nullptr;
    if (!first.compare_exchange_strong(none, event)) second.store(event);
    SetEvent(leftovers().wake);
    if (type == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

bool TakeInterrupts()
{
    Leftovers& l = leftovers();
    l.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    l.endedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!l.wake || !l.endedEvent) return false;
    const HANDLE watcher = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
    if (!watcher) return false;
    CloseHandle(watcher);
    // SIGINT off its default keeps a library's handler out (the driver's
    // broker installs one where it finds the default); the runtime's console
    // handler, which this registers where it is not yet, then comes before
    // ours in the system's list, so that ours, called first, takes every
    // event. A process started to ignore Ctrl+C keeps ignoring it: the
    // system never calls a handler for it then.
    std::signal(SIGINT, SIG_IGN);
    return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
}

bool Interrupted() { return first.load() != nullptr; }

int EndInterrupted()
{
    Leftovers& l = leftovers();
    {
        std::lock_guard lock(l.mutex);
        l.ended = true;
    }
    SetEvent(l.endedEvent);
    std::fprintf(stderr, "%s\n", InterruptedLine(first.load()->name, nullptr, false).c_str());
    return first.load()->status;
}

void SetPendingTemporaryFile(const std::filesystem::path& path)
{
    Leftovers& l = leftovers();
    std::lock_guard lock(l.mutex);
    l.temporary = path;
}

void SetHeldDeviceLock(const std::string& device)
{
    Leftovers& l = leftovers();
    std::lock_guard lock(l.mutex);
    l.lock = device.empty() ? std::string() : DeviceLockName(device);
}
