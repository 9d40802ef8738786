// The broker core's own module: its error-report module, its thread slot and
// its option help.
#pragma once

#include <cstdint>

// The module id under which the core's error reports go ("YTA"); -1 until the
// core has started once.
int32_t coreErrorModuleId();

// Module start-up callback: phase 0 registers the error module (once per
// process: the table never forgets an entry) and makes the core's thread
// slot; phase 1 empties the initial-reference list and frees the slot;
// phase 2 prints the core's options.
void coreModuleCallback(int32_t phase);
