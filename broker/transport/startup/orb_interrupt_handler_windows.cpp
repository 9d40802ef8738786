#include "broker/transport/startup/orb_interrupt_handler.h"

#include <csignal>
#include <cstdlib>

namespace {
// The console interrupt ends the process with exit code 0. _Exit, because a
// signal handler may not run the at-exit destructors safely.
extern "C" void onInterrupt(int) { std::_Exit(0); }
} // namespace

void installOrbInterruptHandler()
{
    // The runtime tells the handler it held only by replacing it: the host's
    // own (or its choice to ignore the signal) is put straight back.
    const auto previous = std::signal(SIGINT, onInterrupt);
    if (previous != SIG_DFL && previous != SIG_ERR) std::signal(SIGINT, previous);
}
