// The in-process COM runtime's class table: CoCreateInstance finds a class's
// factory here before it looks in the registry. Components that would be
// registered servers elsewhere (an outside log sink) register their factories
// at run time (CoRegisterClassObject), into one table per process that every
// module shares (it lives in the process services library); the standard
// global interface table and the network device store are built into
// CoCreateInstance itself.
#pragma once

#include "com_runtime.h"
#include "platform/unknown.h"

#ifdef _WIN32
#include <objbase.h>
#else
// The factory registered last for `clsid`, with a reference that the caller
// releases; REGDB_E_CLASSNOTREG when there is none.
HRESULT GetRegisteredClassFactory(REFCLSID clsid, IClassFactory** factory);
#endif
