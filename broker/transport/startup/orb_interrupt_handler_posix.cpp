#include "broker/transport/startup/orb_interrupt_handler.h"

#include <csignal>

namespace {
// The interrupt ends the process as the signal's default would, so that the
// host's parent sees it interrupted rather than a success. Only calls that a
// signal handler may make: the signal is blocked while its handler runs, so
// the one raised again arrives, under the default, as the handler returns.
extern "C" void onInterrupt(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

bool installed = false;
struct sigaction previous {};
} // namespace

void installOrbInterruptHandler()
{
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ours {};
    ours.sa_handler = onInterrupt;
    sigemptyset(&ours.sa_mask);
    if (sigaction(SIGINT, &ours, nullptr) != 0) return;
    previous = current;
    installed = true;
}

void removeOrbInterruptHandler()
{
    if (!installed) return;
    installed = false;
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == onInterrupt) sigaction(SIGINT, &previous, nullptr);
}
