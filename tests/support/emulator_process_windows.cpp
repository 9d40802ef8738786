// The emulator under Wine: a Linux process that a Windows program starts like
// any other. Wine gives the program no handle that follows that process, so
// the emulator is stopped by removing its lifeline file, and its readiness
// line is read from the file that its standard output goes to.
#include "tests/support/emulator_process.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/command_line_windows.h"
#include "tests/support/redirected_process_windows.h"
#include "tests/support/support_limits.h"

namespace qv::test {
namespace {

using Clock = std::chrono::steady_clock;

// How often the readiness file is looked at.
constexpr std::chrono::milliseconds kReadyPoll{20};

}  // namespace

// Under Wine a rooted path names the current drive, which is the Linux root
// (Z:) for programs that ctest starts: "/tmp" is the same folder on both sides.
std::filesystem::path EmulatorProcess::SharedTemporaryFolder() { return "/tmp"; }

std::string EmulatorProcess::Spawn(std::vector<std::string>& args, const std::string& errorPath)
{
    std::string commandLine = CommandLine(args);
    lifelinePath_ = folder_ + "/lifeline";
    std::ofstream(lifelinePath_).put('\n');
    commandLine += " --lifeline " + QuotedArgument(lifelinePath_);

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    stdoutPath_ = folder_ + "/stdout";
    const HANDLE out = CreateFileA(stdoutPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE err = CreateFileA(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE process = nullptr;
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         StartRedirected(commandLine, out, err, process, QV_PROJECT_ROOT);
    const DWORD startError = GetLastError();
    for (HANDLE h : {out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) {
        std::filesystem::remove(lifelinePath_);
        return "cannot start " + std::string(QV_PYTHON) + ": error " + std::to_string(startError);
    }
    if (process) CloseHandle(process);
    return {};
}

bool EmulatorProcess::ReadReadyLine(std::string& line)
{
    const auto deadline = Clock::now() + kEmulatorReadyTimeout;
    for (;;) {
        std::ifstream in(stdoutPath_);
        std::getline(in, line);
        if (!in.eof() && in.good()) return true;  // the whole line, its line feed read
        if (line.size() >= kMaxReadyLine || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kReadyPoll);
    }
}

void EmulatorProcess::StopProcess()
{
    if (lifelinePath_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(lifelinePath_, ec);
    lifelinePath_.clear();
    // The emulator has gone when its root port is free again; a wait longer
    // than that leaves it to its lifetime.
    const auto deadline = Clock::now() + kEmulatorStopTimeout;
    while (rootPort_ != 0 && !LoopbackAddress::PortFree(address_, rootPort_) && Clock::now() < deadline)
        std::this_thread::sleep_for(kReadyPoll);
}

}  // namespace qv::test
