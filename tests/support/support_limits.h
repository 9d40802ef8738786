// Bounds and time-outs of the end-to-end test support, each with its reason.
#pragma once

#include <chrono>

namespace qv::test {

// Loopback addresses 127.0.0.N handed to tests: 127.0.0.1 is left to the
// rest of the machine, and the range stays well inside 127.0.0.0/8.
inline constexpr int kFirstLoopbackHost = 2;
inline constexpr int kLastLoopbackHost = 250;

// The port the driver fetches root references from; the allocator checks
// that nobody outside the lock files holds it on an address it hands out.
inline constexpr unsigned short kRootPort = 9500;

// An emulator is listening well within this on a loaded machine; Python
// starts in a fraction of it.
inline constexpr std::chrono::seconds kEmulatorReadyTimeout{10};

// Starts of one emulator, each on the next free address when another program
// took the last one first; more such races in a row mean something else is
// wrong.
inline constexpr int kEmulatorStartAttempts = 5;

// After SIGTERM the emulator closes its connections within its own join
// bound (2 s per thread); past this it is killed.
inline constexpr std::chrono::seconds kEmulatorStopTimeout{5};

// An emulator outlives its test only if the test process dies; then it stops
// by itself after this, freeing its address.
inline constexpr int kEmulatorLifetimeSeconds = 90;

// What a loaded machine may add to a bounded wait before the test sees it
// end: under Wine both the test and the emulator it waits on can be starved
// for seconds.
inline constexpr std::chrono::seconds kLoadedMachineSlack{5};

// The readiness line is short; a longer line means something else is printing.
inline constexpr std::size_t kMaxReadyLine = 4096;

}  // namespace qv::test
