// The Linux shell under Wine, started as any program and then looked at
// through the files it leaves, since its process has no handle to wait on.
#include "tests/support/shell_run.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "tests/support/command_line_windows.h"
#include "tests/support/support_limits.h"

namespace qv::test {
namespace {

// How often the result is looked for.
constexpr std::chrono::milliseconds kResultPoll{20};

}  // namespace

bool RunShellUntil(const std::string& script, const std::vector<std::string>& args,
                   const std::filesystem::path& result)
{
    std::vector<std::string> words = {QV_SHELL, "-c", script, "sh"};
    words.insert(words.end(), args.begin(), args.end());
    std::string line = CommandLine(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + kEmulatorReadyTimeout;
    std::error_code ec;
    while (!std::filesystem::exists(result, ec) && !std::filesystem::exists(FailedMark(result), ec) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kResultPoll);
    return std::filesystem::exists(result, ec);
}

}  // namespace qv::test
