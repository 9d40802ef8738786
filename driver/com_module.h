// The server's module: its lock count (live objects and server locks), which
// decides whether the host may unload the library, and the request broker
// that the first scanner object of the process starts and the unload stops.
#pragma once

#include "platform/windows_types.h"

void ModuleLock();
void ModuleUnlock();
LONG ModuleLockCount();

// Starts the broker the first time it is called in the process and never
// again, whatever the start answered; two first calls on two threads start
// it once.
void StartBrokerOnce();
// At unload: shuts the broker down when a start made it run, and only then.
void ShutDownStartedBroker();
