// The programs under Wine: Windows programs started with CreateProcess and
// waited for through their handles, the system's own registry importer
// (reg.exe) and registrar (regsvr32.exe). The reference decoder is a Linux
// program, whose process Wine gives no handle that follows it: it runs
// through the shell, which moves its result into place only when it is whole.
#include "tests/support/driver_library.h"
#include "tests/tools/host_programs.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/command_line_windows.h"
#include "tests/support/redirected_process_windows.h"
#include "tests/support/test_environment.h"

namespace {

namespace fs = std::filesystem;

// How often the reference decoder's result is looked for.
constexpr std::chrono::milliseconds kDecodePoll{50};

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
};

// Starts `command` with its output into `output` (null: none kept); the
// process handle, or none when it cannot be started.
bool Start(const std::vector<std::string>& command, HANDLE output, Handle& process)
{
    return qv::test::StartRedirected(qv::test::CommandLine(command), output, output, process.h);
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& command, std::chrono::milliseconds limit)
{
    const fs::path folder = MakeTestFolder("qv-program-");
    if (folder.empty()) return {-1, "no folder for the output of " + command.front()};
    const fs::path outputPath = folder / "output";
    ProgramRun run{-1, {}};
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        Handle output;
        output.h = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        Handle process;
        if (output.h == INVALID_HANDLE_VALUE || !Start(command, output.h, process)) {
            run.output = "cannot start " + command.front() + ": error " + std::to_string(GetLastError());
        } else if (WaitForSingleObject(process.h, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
            TerminateProcess(process.h, 1);
            WaitForSingleObject(process.h, INFINITE);
            run.output = command.front() + " did not end within " + std::to_string(limit.count()) + " ms\n";
        } else {
            DWORD code = 0;
            if (GetExitCodeProcess(process.h, &code)) run.status = static_cast<int>(code);
        }
    }
    run.output += FileText(outputPath);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return run;
}

std::vector<std::string> RegistryImportCommand(const fs::path& file) { return {"reg", "import", file.string()}; }

std::optional<std::vector<std::string>> NetDeviceStoreRegistrationCommand()
{
    return std::vector<std::string>{"regsvr32", "/s", SystemModulePath(NET_DEVICE_STORE_PATH)};
}

bool DecodeWithReference(const fs::path& jpeg, const fs::path& pnm, std::chrono::milliseconds limit)
{
    // Linux paths, which the Linux decoder reads as they are written.
    const std::string in = jpeg.generic_string(), out = pnm.generic_string();
    const std::string failed = out + ".failed";
    const std::string script = "djpeg -nosmooth -pnm -outfile \"$2.part\" \"$1\" && mv \"$2.part\" \"$2\" || touch \"$2.failed\"";
    Handle process;
    if (!Start({QV_SHELL, "-c", script, "sh", in, out}, GetStdHandle(STD_ERROR_HANDLE), process)) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::error_code ec;
    while (!fs::exists(pnm, ec) && !fs::exists(failed, ec) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kDecodePoll);
    return fs::exists(pnm, ec);
}
