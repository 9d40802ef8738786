// Runs this test program again as a child process in a named role, for tests
// of what processes share (Windows; the POSIX tests fork, child_process.h). A
// program that uses it gives its main to RunChildRole first: a child never
// enters the test framework.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

inline constexpr char kChildRoleFlag[] = "--qv-child-role";

// A role's body: its argument in, the child's exit code out.
using ChildRoles = std::map<std::string, std::function<int(const std::string&)>>;

// The role's exit code when the command line is a child's, else nullopt.
inline std::optional<int> RunChildRole(int argc, char** argv, const ChildRoles& roles)
{
    if (argc != 4 || std::string(argv[1]) != kChildRoleFlag) return std::nullopt;
    const auto role = roles.find(argv[2]);
    return role == roles.end() ? 127 : role->second(argv[3]);
}

class SelfChildProcess {
public:
    // Starts this program as `role` with `argument` (one word, no quotes).
    SelfChildProcess(const std::string& role, const std::string& argument)
    {
        char program[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
        if (length == 0 || length >= sizeof program) return;
        std::string commandLine = "\"" + std::string(program) + "\" " + kChildRoleFlag + " " + role + " " + argument;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return;
        CloseHandle(process.hThread);
        process_ = process.hProcess;
    }
    ~SelfChildProcess()
    {
        if (!process_) return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
        CloseHandle(process_);
    }
    SelfChildProcess(const SelfChildProcess&) = delete;
    SelfChildProcess& operator=(const SelfChildProcess&) = delete;

    // The exit code; -1 when the child was not started or did not end within
    // `milliseconds`.
    int Wait(DWORD milliseconds)
    {
        DWORD code = 0;
        if (!process_ || WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_, &code))
            return -1;
        return static_cast<int>(code);
    }

private:
    HANDLE process_ = nullptr;
};

// Roles end with codes up to this; anything else means the child never ran
// its role.
inline constexpr int kMaxChildRoleExitCode = 127;

// Runs `role` to its end and gives its exit code; -1 when it did not end
// within `milliseconds`. A Wine start fails now and then before the program
// runs, so a child that never reached its role is started once more.
inline int RunSelfChild(const std::string& role, const std::string& argument, DWORD milliseconds)
{
    int code = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SelfChildProcess child(role, argument);
        code = child.Wait(milliseconds);
        if (code >= 0 && code <= kMaxChildRoleExitCode) break;
    }
    return code;
}
