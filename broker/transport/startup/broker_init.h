// Start-up and shutdown of the request broker: the socket library, the console
// interrupt handler, the start-up options and the module start-up list. A
// shutdown leaves nothing of the broker in the process, so a later init
// starts it afresh. Callers serialise init and shutdown; neither takes a lock.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"

class _QVL_ORB {
public:
    // Counts the call; only the call that finds the count 0 works. The first
    // one starts the socket library, installs the interrupt handler where the
    // host has none of its own, reads the options out of the argument vector
    // (rewriting *argc and argv so that they keep argument 0 and what it did
    // not consume), sets the identifiers from `orbId` when it is not nil, and
    // runs the module list's start-up phase. A count below 1 or a null vector
    // is left as it is, with no option read.
    // 1 when the broker runs; 0 when the working call's start failed (the
    // socket library, or a module that could not start: a lock, a factory or
    // a transport's registration), and every later call until shutdown
    // answers the same. A failed start stays as far as it got until the
    // matching shutdown undoes it. Callers may ignore the answer.
    static int32_t init(int* argc, char** argv, const _Nembro_String& orbId);
    // Uncounts the call; only the call that brings the count from 1 to 0
    // works: it runs the module list's shutdown phase (last module first),
    // puts back the interrupt handler that init found, and releases the
    // socket library when init's start of it succeeded.
    static void shutdown();
    // Calls of init not yet matched by shutdown.
    static int32_t start_count();
};

// The driver's way in: init with the given arguments and a nil broker id;
// init's answer.
int32_t startNembroOrb(int* argc, char** argv);
