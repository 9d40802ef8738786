// The broker's console interrupt handler.
#pragma once

// Makes the interrupt signal end the process with exit code 0, unless the
// host has set a handler of its own or ignores the signal: the host's choice
// is never replaced.
void installOrbInterruptHandler();
