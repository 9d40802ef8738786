#include "broker/transport/startup/broker_init.h"

#include "broker/core/module_init.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/startup/orb_domain.h"
#include "broker/transport/startup/orb_interrupt_handler.h"
#include "broker/transport/startup/orb_option_parser.h"

namespace {
int32_t startCount = 0;
// The working init's outcome, which counted calls answer too.
int32_t started = 0;
// Whether the working init's start of the socket library succeeded: only such
// a start is released, so that a failed one never takes a reference that the
// host's own start of the library holds.
bool socketsStarted = false;
} // namespace

int32_t _QVL_ORB::init(int* argc, char** argv, const _Nembro_String& orbId)
{
    if (startCount++ != 0) return started;
    // A socket library that did not start is reported, and the modules still
    // start, as the broker always did.
    socketsStarted = wrappers_msvc_startup() == 0;
    installOrbInterruptHandler();
    parseOrbOptions(argc, argv);
    if (!orbId.is_null()) setDefaultOrbIds(orbId);
    const bool modules = _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::StartUp) == 1;
    started = socketsStarted && modules ? 1 : 0;
    return started;
}

void _QVL_ORB::shutdown()
{
    if (startCount-- != 1) return;
    started = 0;
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::Shutdown);
    removeOrbInterruptHandler();
    if (socketsStarted) wrappers_msvc_cleanup();
    socketsStarted = false;
}

int32_t _QVL_ORB::start_count() { return startCount; }

int32_t startNembroOrb(int* argc, char** argv) { return _QVL_ORB::init(argc, argv, _Nembro_String()); }
