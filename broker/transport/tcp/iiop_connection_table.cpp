#include "broker/transport/tcp/iiop_connection_table.h"

#include <cstdio>

#include "broker/core/module_init.h"

void iiopConnTableModuleCallback(int32_t phase)
{
    IiopConnectionTable::moduleCallback(phase);
    if (phase == _Nembro_ModuleInit::Shutdown) std::fputs("table = 0\n", stdout);
}
