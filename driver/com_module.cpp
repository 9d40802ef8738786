#include "driver/com_module.h"

#include <atomic>
#include <mutex>

#include "broker/transport/startup/broker_init.h"

namespace {

std::atomic<LONG> moduleLocks{0};

// g_bNembroStarted: a start was tried (once per load). brokerRunning: that
// start answered that the broker runs, so the unload has one to stop.
std::mutex brokerStartGuard;
bool g_bNembroStarted = false;
bool brokerRunning = false;

}  // namespace

void ModuleLock() { moduleLocks.fetch_add(1, std::memory_order_relaxed); }
void ModuleUnlock() { moduleLocks.fetch_sub(1, std::memory_order_acq_rel); }
LONG ModuleLockCount() { return moduleLocks.load(std::memory_order_acquire); }

void StartBrokerOnce()
{
    std::lock_guard<std::mutex> guard(brokerStartGuard);
    if (g_bNembroStarted) return;
    int noArguments = 0;
    brokerRunning = startNembroOrb(&noArguments, nullptr) == 1;
    g_bNembroStarted = true;
}

void ShutDownStartedBroker()
{
    std::lock_guard<std::mutex> guard(brokerStartGuard);
    if (g_bNembroStarted && brokerRunning) _QVL_ORB::shutdown();
    g_bNembroStarted = false;
    brokerRunning = false;
}
