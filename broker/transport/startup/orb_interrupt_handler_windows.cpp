#include "broker/transport/startup/orb_interrupt_handler.h"

#include <csignal>

namespace {
// The console interrupt ends the process as the runtime's default would
// (exit code 3), so that the host's parent sees it interrupted rather than a
// success. The runtime has put the default back before it called us.
extern "C" void onInterrupt(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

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
