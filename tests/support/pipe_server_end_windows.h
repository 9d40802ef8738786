// The server end of one instance of a named pipe, what a Windows test puts
// where a device path leads: message mode both ways, so that each of the
// client's writes arrives as one message and each message written here
// arrives as one transfer, and opened overlapped, so that one thread may read
// while another writes. Every wait is bounded by the caller.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

namespace qv::test {

// A pipe name of this process's own under \\.\pipe\, with `stem` in it.
std::string UniquePipeName(const std::string& stem);

class PipeServerEnd {
public:
    // A new instance of the pipe `name`, waiting for a client; valid() tells
    // whether it could be made.
    explicit PipeServerEnd(const std::string& name);
    ~PipeServerEnd();
    PipeServerEnd(const PipeServerEnd&) = delete;
    PipeServerEnd& operator=(const PipeServerEnd&) = delete;

    bool valid() const { return pipe_ != INVALID_HANDLE_VALUE; }

    // Whether a client opened this instance within `milliseconds`.
    bool WaitForClient(DWORD milliseconds);
    // The length of the client's next write, whole in `buffer` (0 for a
    // zero-length one); nullopt when none came within `milliseconds` (the
    // last error is then ERROR_SEM_TIMEOUT), the client has gone or the
    // message does not fit.
    std::optional<DWORD> ReadMessage(void* buffer, DWORD size, DWORD milliseconds);
    // One message to the client; false when it was not taken within `milliseconds`.
    bool WriteMessage(const void* data, DWORD size, DWORD milliseconds);

private:
    HANDLE pipe_;
};

}  // namespace qv::test
