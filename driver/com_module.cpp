#include "driver/com_module.h"

#include <atomic>
#include <mutex>

#include "broker/transport/startup/broker_init.h"
#include "broker/transport/startup/orb_interrupt_handler.h"

namespace {

std::atomic<LONG> moduleLocks{0};
std::atomic<LONG> serverLocks{0};
// Calls that released a lock still running in the library, the last one's
// broker shutdown among them: the count may be 0 already, but the code may
// not go yet.
std::atomic<LONG> callsUnderway{0};

// g_bNembroStarted: a start was made since the last shutdown, which that
// start's shutdown is owed whatever it answered. Changed under
// brokerStartGuard; the detach step reads it without, under the loader lock.
std::mutex brokerStartGuard;
std::atomic<bool> g_bNembroStarted{false};

// Takes one from `count` unless it is 0; whether it did.
bool TakeOneAboveZero(std::atomic<LONG>& count)
{
    LONG held = count.load(std::memory_order_relaxed);
    while (held > 0)
        if (count.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel)) return true;
    return false;
}

// Caller holds brokerStartGuard.
void ShutDownStartedBroker()
{
    if (g_bNembroStarted) _QVL_ORB::shutdown();
    g_bNembroStarted = false;
}

}  // namespace

// Counted before the count can reach 0, so that no one sees the library free
// between the two.
ModuleCallUnderway::ModuleCallUnderway() { callsUnderway.fetch_add(1, std::memory_order_seq_cst); }
ModuleCallUnderway::~ModuleCallUnderway() { callsUnderway.fetch_sub(1, std::memory_order_seq_cst); }

void ModuleLock() { moduleLocks.fetch_add(1, std::memory_order_relaxed); }

void ModuleUnlock()
{
    if (!TakeOneAboveZero(moduleLocks) || ModuleLockCount() != 0) return;
    std::lock_guard<std::mutex> guard(brokerStartGuard);
    // An object made meanwhile keeps the broker it found running.
    if (ModuleLockCount() == 0) ShutDownStartedBroker();
}

LONG ModuleLockCount() { return moduleLocks.load(std::memory_order_acquire); }

// The count first: a call that takes it to 0 was counted as underway before,
// and is seen until it has returned.
bool ModuleCanUnload()
{
    return moduleLocks.load(std::memory_order_seq_cst) == 0 && callsUnderway.load(std::memory_order_seq_cst) == 0;
}

void ServerLock(bool lock)
{
    if (lock) {
        serverLocks.fetch_add(1, std::memory_order_relaxed);
        ModuleLock();
    } else if (TakeOneAboveZero(serverLocks)) {
        ModuleUnlock();
    }
}

void StartBrokerOnce()
{
    std::lock_guard<std::mutex> guard(brokerStartGuard);
    if (g_bNembroStarted) return;
    int noArguments = 0;
    startNembroOrb(&noArguments, nullptr);
    g_bNembroStarted = true;
}

bool BrokerStarted() { return g_bNembroStarted; }

void DetachModule()
{
    if (g_bNembroStarted) removeOrbInterruptHandler();
}
