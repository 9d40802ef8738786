// A counting semaphore shared by every process that names it alike
// (CreateSemaphoreA). On Windows it is that semaphore, in the logon session's
// namespace, under the access list of shared_object_security.h. Elsewhere it
// is shared by the processes of the calling user: created with mode 0600, so
// only the owner may open it, and one that another account made or may use
// is refused.
#pragma once

#include <memory>
#include <string_view>

#include "platform/windows_types.h"

class NamedSemaphore {
    struct Token {
        explicit Token() = default;
    };

public:
    // Made only by Create.
    NamedSemaphore(Token, void* handle, LONG maximumCount) : handle_(handle), maximum_(maximumCount) {}
    ~NamedSemaphore();
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;

    // Opens the semaphore of that name, creating it with `initialCount` when it
    // does not exist yet (an existing one keeps its count). Null when the name
    // is empty, the counts are out of range, the system refuses, or (not on
    // Windows) the semaphore of that name belongs to another account or is
    // open to others.
    static std::unique_ptr<NamedSemaphore> Create(std::string_view name, LONG initialCount, LONG maximumCount);

    // WAIT_OBJECT_0 when a unit was taken within `milliseconds` (INFINITE
    // waits for ever), WAIT_TIMEOUT when none came, WAIT_FAILED on error.
    DWORD Wait(DWORD milliseconds);
    // Gives one unit back; FALSE when that would pass the maximum count.
    BOOL Release();

private:
    void* handle_;
    LONG maximum_;
};
