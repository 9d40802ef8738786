// The system services whose answers appear in log lines: the writer's ids,
// the clocks and the executable's path. They are reached through one table so
// that tests can give fixed answers and compare lines byte for byte.
#pragma once

#include "platform/local_time.h"
#include "platform/windows_types.h"

struct LogSystem {
    DWORD (*processId)();
    DWORD (*threadId)();
    DWORD (*tickCount)();
    void (*localTime)(SYSTEMTIME* time);
    // As GetModuleFileNameA of the process's own module.
    DWORD (*moduleFileName)(LPSTR buffer, DWORD size);
};

// The table in force: the real services unless a ScopedLogSystem lives.
const LogSystem& CurrentLogSystem();

// Puts `replacement` in force until it is destroyed. For tests; not nested.
class ScopedLogSystem {
public:
    explicit ScopedLogSystem(const LogSystem& replacement);
    ~ScopedLogSystem();
    ScopedLogSystem(const ScopedLogSystem&) = delete;
    ScopedLogSystem& operator=(const ScopedLogSystem&) = delete;

private:
    const LogSystem* previous_;
};
