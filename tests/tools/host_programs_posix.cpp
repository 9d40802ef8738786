// The programs on Linux: each run under coreutils' timeout through the shell;
// the registry is the state folder's, which qvreg imports into.
#include "tests/tools/host_programs.h"

#include <sys/wait.h>

#include <cstdio>

namespace {

// Grace that timeout gives a program after its polite stop signal.
constexpr char kKillAfter[] = "5";

std::string Quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& command, std::chrono::milliseconds limit)
{
    std::string line = std::string("timeout -k ") + kKillAfter + " " + std::to_string(limit.count() / 1000.0);
    for (const std::string& word : command) line += " " + Quoted(word);
    line += " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return {-1, "cannot start " + command.front()};
    std::string output;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    const int status = pclose(pipe);
    // timeout's own status for a program it had to stop.
    constexpr int kTimedOut = 124;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code == kTimedOut ? -1 : code, output};
}

std::vector<std::string> RegistryImportCommand(const std::filesystem::path& file)
{
    return {QVREG_PATH, "import", file.string()};
}

std::optional<std::vector<std::string>> NetDeviceStoreRegistrationCommand() { return std::nullopt; }

bool DecodeWithReference(const std::filesystem::path& jpeg, const std::filesystem::path& pnm,
                         std::chrono::milliseconds limit)
{
    return RunProgram({"djpeg", "-nosmooth", "-pnm", "-outfile", pnm.string(), jpeg.string()}, limit).status == 0;
}
