#include "broker/transport/startup/orb_interrupt_handler.h"

#include <csignal>
#include <cstdlib>

namespace {
// The console interrupt ends the process with exit code 0. _Exit, because a
// signal handler may not run the at-exit destructors safely.
extern "C" void onInterrupt(int) { std::_Exit(0); }

bool installed = false;
} // namespace

// The runtime tells the handler it holds only by replacing it, so each look
// at the current one puts it straight back when it is not ours to change.
void installOrbInterruptHandler()
{
    const auto previous = std::signal(SIGINT, onInterrupt);
    if (previous == SIG_ERR) return;
    if (previous != SIG_DFL) {
        std::signal(SIGINT, previous);
        return;
    }
    installed = true;
}

void removeOrbInterruptHandler()
{
    if (!installed) return;
    installed = false;
    const auto current = std::signal(SIGINT, SIG_DFL);
    if (current != onInterrupt && current != SIG_ERR) std::signal(SIGINT, current);
}
