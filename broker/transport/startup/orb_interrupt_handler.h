// The broker's console interrupt handler, there only while the broker runs:
// the library that holds it may be unloaded, and a handler left behind in the
// runtime's signal table would send the next interrupt into freed code.
#pragma once

// Makes the interrupt signal end the process as its default does, never with
// a success that the host did not choose, unless the host has set a handler
// of its own or ignores the signal: the host's choice is never replaced.
void installOrbInterruptHandler();
// Puts back the handler that the install found, when the install put ours in
// and ours is still the current one; a handler that the host set meanwhile
// stays.
void removeOrbInterruptHandler();
