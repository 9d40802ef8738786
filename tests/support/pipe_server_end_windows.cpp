#include "tests/support/pipe_server_end_windows.h"

#include <atomic>

#include "platform/overlapped.h"

namespace qv::test {
namespace {

// Room the system gives each direction of an instance: more than one device
// transfer, so that a write of one does not wait for its reader.
constexpr DWORD kPipeBufferSize = 64 * 1024;

}  // namespace

std::string UniquePipeName(const std::string& stem)
{
    static std::atomic<unsigned> made{0};
    return "\\\\.\\pipe\\qvaio-" + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(made++);
}

PipeServerEnd::PipeServerEnd(const std::string& name)
    : pipe_(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                             kPipeBufferSize, kPipeBufferSize, 0, nullptr))
{
}

PipeServerEnd::~PipeServerEnd()
{
    if (!valid()) return;
    DisconnectNamedPipe(pipe_);
    CloseHandle(pipe_);
}

bool PipeServerEnd::WaitForClient(DWORD milliseconds)
{
    DWORD moved = 0;
    // A client that came before the wait began is connected already.
    return RunOverlapped(pipe_, milliseconds, &moved,
                         [&](OVERLAPPED* overlapped) { return ConnectNamedPipe(pipe_, overlapped); }) ||
           GetLastError() == ERROR_PIPE_CONNECTED;
}

std::optional<DWORD> PipeServerEnd::ReadMessage(void* buffer, DWORD size, DWORD milliseconds)
{
    DWORD moved = 0;
    if (!RunOverlapped(pipe_, milliseconds, &moved, [&](OVERLAPPED* overlapped) {
            return ReadFile(pipe_, buffer, size, nullptr, overlapped);
        }))
        return std::nullopt;
    return moved;
}

bool PipeServerEnd::WriteMessage(const void* data, DWORD size, DWORD milliseconds)
{
    DWORD moved = 0;
    return RunOverlapped(pipe_, milliseconds, &moved, [&](OVERLAPPED* overlapped) {
               return WriteFile(pipe_, data, size, nullptr, overlapped);
           }) &&
           moved == size;
}

}  // namespace qv::test
