/*
 * Runs the broker core's start-up, shutdown and usage phases over one process-wide state, which
 * coreErrorModuleId also reads. Shutdown frees the thread slot but keeps the module id, so a later
 * start makes a new slot and reuses the id.
 */
#include "broker/transport/startup/core_module.h"

#include <cstdio>
#include <memory>

#include "broker/core/module_init.h"
#include "broker/transport/os/msd_error.h"
#include "broker/transport/os/msd_tls.h"
#include "broker/transport/startup/initial_ref_list.h"

namespace {
constexpr const char* kCoreUsage[] = {
    "\n  Ostik Core options\n",
    "    -?            to display this usage information\n",
    "    -DIOR_DIRECTORY=<shared directory>\n",
    "                  to specify the shared directory for storing IORs\n",
    "\n",
};

struct CoreState {
    int32_t moduleId = -1;
    std::unique_ptr<MSD_Tls> slot;
};

CoreState& core()
{
    // Built on first use, so coreErrorModuleId can answer -1 before any phase has run.
    static CoreState state;
    return state;
}
} // namespace

int32_t coreErrorModuleId() { return core().moduleId; }

void coreModuleCallback(int32_t phase)
{
    CoreState& state = core();
    switch (phase) {
    case _Nembro_ModuleInit::StartUp:
        if (state.moduleId < 0) MSD_RegisterModule(&state.moduleId, "YTA", 0);
        // The nothrow new leaves the slot null when memory runs out, so null is tested before
        // valid() is called.
        state.slot.reset(new (std::nothrow) MSD_Tls);
        if (state.moduleId < 0 || !state.slot || !state.slot->valid()) _Nembro_ModuleInit::startUpFailed();
        break;
    case _Nembro_ModuleInit::Shutdown:
        // The initial references let go while the locks and profile tables
        // they need still stand; left to the at-exit order, they could
        // outlive them.
        InitialRefList_clear();
        state.slot.reset();
        break;
    case _Nembro_ModuleInit::Usage:
        for (const char* line : kCoreUsage) std::fputs(line, stdout);
        break;
    default:
        break;
    }
}
