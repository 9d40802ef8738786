// Starts a program whose standard output and error go where a test reads them
// (Windows; the POSIX tests fork and redirect themselves). The command line
// is UTF-8 and started as the system's wide text, so that an argument in any
// script reaches the program whole.
#pragma once

#include <windows.h>

#include <string>

namespace qv::test {

// `text` (UTF-8) as the system's wide text.
inline std::wstring WideOfUtf8(const std::string& text)
{
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Starts `commandLine` in `folder` (null: the test's own) with the test's
// standard input and `output` and `error`, which must be inheritable, and
// the process creation flags `flags` (CREATE_NEW_CONSOLE for a program that
// a test sends console events); false when it cannot start. `process` is
// then its handle for the caller to close, or null for a Linux program,
// which Wine gives no handle that follows it.
inline bool StartRedirected(const std::string& commandLine, HANDLE output, HANDLE error, HANDLE& process,
                            const char* folder = nullptr, DWORD flags = 0)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = error;
    std::wstring line = WideOfUtf8(commandLine);
    const std::wstring where = folder ? WideOfUtf8(folder) : std::wstring();
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, folder ? where.c_str() : nullptr,
                        &startup, &started))
        return false;
    if (started.hThread) CloseHandle(started.hThread);
    process = started.hProcess;
    return true;
}

}  // namespace qv::test
