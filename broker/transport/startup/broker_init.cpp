#include "broker/transport/startup/broker_init.h"

#include "broker/core/module_init.h"
#include "broker/transport/os/qv_net.h"
#include "broker/transport/startup/orb_domain.h"
#include "broker/transport/startup/orb_interrupt_handler.h"
#include "broker/transport/startup/orb_option_parser.h"

namespace {
int32_t startCount = 0;
bool shutDown = false;
} // namespace

void _QVL_ORB::init(int* argc, char** argv, const _Nembro_String& orbId)
{
    if (startCount++ != 0) return;
    wrappers_msvc_startup();
    installOrbInterruptHandler();
    parseOrbOptions(argc, argv);
    if (!orbId.is_null()) setDefaultOrbIds(orbId);
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::StartUp);
}

void _QVL_ORB::shutdown()
{
    if (startCount-- != 1) return;
    if (shutDown) return;
    shutDown = true;
    _Nembro_ModuleInit::instance().run(_Nembro_ModuleInit::Shutdown);
    wrappers_msvc_cleanup();
}

int32_t _QVL_ORB::start_count() { return startCount; }

void startNembroOrb(int* argc, char** argv)
{
    _QVL_ORB::init(argc, argv, _Nembro_String());
}
