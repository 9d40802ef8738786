#include "broker/transport/startup/orb_interrupt_handler.h"

#include <csignal>
#include <cstdlib>

namespace {
// The console interrupt ends the process with exit code 0. _Exit, because a
// signal handler may not run the at-exit destructors safely.
extern "C" void onInterrupt(int) { std::_Exit(0); }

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
