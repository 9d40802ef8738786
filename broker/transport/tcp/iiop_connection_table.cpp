#include "broker/transport/tcp/iiop_connection_table.h"

#include <cstdio>

#include "broker/core/module_init.h"

void iiopConnTableModuleCallback(int32_t phase)
{
    IiopConnectionTable::moduleCallback(phase);
    // Standard error, not output: a host may be piping its own data (a page)
    // through standard output, which a line of ours would corrupt.
    if (phase == _Nembro_ModuleInit::Shutdown) std::fputs("table = 0\n", stderr);
}
