// Waiting for an event in the emulator's trace, which it writes as events
// happen: a line the driver's action causes may come a moment later.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/emulator_process.h"

namespace qv::test {

// How long a trace line is looked for: ample on a loaded machine.
inline constexpr auto kTraceLineWait = std::chrono::seconds(5);

// True once `line` is in the trace, false when it is not there within `wait`.
inline bool WaitForTraceLine(const EmulatorProcess& emu, const std::string& line,
                             std::chrono::milliseconds wait = kTraceLineWait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    while (true) {
        const auto lines = emu.traceLines();
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Occurrences of `line` in the trace so far.
inline size_t CountTraceLines(const EmulatorProcess& emu, const std::string& line)
{
    const auto lines = emu.traceLines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace qv::test
