// Starts a program whose standard output and error go where a test reads them
// (Windows; the POSIX tests fork and redirect themselves).
#pragma once

#include <windows.h>

#include <string>

namespace qv::test {

// Starts `commandLine` in `folder` (null: the test's own) with the test's
// standard input and `output` and `error`, which must be inheritable, and
// the process creation flags `flags` (CREATE_NEW_CONSOLE for a program that
// a test sends console events); false when it cannot start. `process` is
// then its handle for the caller to close, or null for a Linux program,
// which Wine gives no handle that follows it.
inline bool StartRedirected(std::string commandLine, HANDLE output, HANDLE error, HANDLE& process,
                            const char* folder = nullptr, DWORD flags = 0)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, folder, &startup,
                        &started))
        return false;
    if (started.hThread) CloseHandle(started.hThread);
    process = started.hProcess;
    return true;
}

}  // namespace qv::test
