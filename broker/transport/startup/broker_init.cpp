#include "broker/transport/startup/broker_init.h"

#include "broker/core/module_init.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/startup/orb_domain.h"
#include "broker/transport/startup/orb_interrupt_handler.h"
#include "broker/transport/startup/orb_option_parser.h"

namespace {
int32_t startCount = 0;
bool shutDown = false;
// The working init's outcome, which counted calls answer too.
int32_t started = 0;
} // namespace

int32_t _QVL_ORB::init(int* argc, char** argv, const _Nembro_String& orbId)
{
    if (startCount++ != 0) return started;
    // A socket library that did not start is reported, and the modules still
    // start, as the broker always did.
    const bool sockets = wrappers_msvc_startup() == 0;
    installOrbInterruptHandler();
    parseOrbOptions(argc, argv);
    if (!orbId.is_null()) setDefaultOrbIds(orbId);
    const bool modules = _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::StartUp) == 1;
    started = sockets && modules ? 1 : 0;
    return started;
}

void _QVL_ORB::shutdown()
{
    if (startCount-- != 1) return;
    if (shutDown) return;
    shutDown = true;
    started = 0;
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::Shutdown);
    wrappers_msvc_cleanup();
}

int32_t _QVL_ORB::start_count() { return startCount; }

int32_t startNembroOrb(int* argc, char** argv) { return _QVL_ORB::init(argc, argv, _Nembro_String()); }
