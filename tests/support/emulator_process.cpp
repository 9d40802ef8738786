// posix_spawn with the emulator's standard output on a pipe and its standard
// error in a file; the readiness line is read with poll so that a hung
// start-up cannot hang the test.
#include "tests/support/emulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/support_limits.h"

extern char** environ;

namespace qv::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-emulator-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    return pattern;
}

// The value after `field` in the readiness line: "... service 127.0.0.5:4711 ...".
std::string Field(const std::string& line, const std::string& field) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word == field && words >> word) return word;
    }
    return {};
}

// What the emulator wrote on its standard error, for the failure message.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint16_t PortOf(const std::string& endpoint) {
    auto colon = endpoint.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("no port in '" + endpoint + "'");
    return static_cast<uint16_t>(std::stoul(endpoint.substr(colon + 1)));
}

}  // namespace

EmulatorProcess::EmulatorProcess(const EmulatorOptions& options) : folder_(MakeFolder()) {
    EmulatorOptions tried = options;
    for (int attempt = 1;; ++attempt) {
        const std::string failure = Start(tried);
        if (failure.empty()) return;
        // Another program may take an address between the allocator's probe
        // and the emulator's bind: the next free address serves as well.
        const bool taken = failure.find(std::strerror(EADDRINUSE)) != std::string::npos;
        if (!taken || attempt == kEmulatorStartAttempts) {
            Stop();  // the destructor does not run for a constructor that throws
            throw std::runtime_error(failure);
        }
        fallback_.emplace(LoopbackAddress::HostOf(tried.address) + 1);
        tried.address = fallback_->text();
    }
}

std::string EmulatorProcess::Start(const EmulatorOptions& options) {
    address_ = options.address;
    tracePath_ = folder_ + "/trace";
    const std::string errorPath = folder_ + "/stderr";
    usbPath_ = options.usb ? folder_ + "/device" : "";
    // What an earlier attempt left would stand in this one's way.
    for (const std::string& left : {tracePath_, errorPath, usbPath_})
        if (!left.empty()) ::unlink(left.c_str());
    std::vector<std::string> args = {QV_PYTHON, "-m", "tools.emulator",
                                     "--address", options.address,
                                     "--port", std::to_string(options.rootPort),
                                     "--service-port", std::to_string(options.servicePort),
                                     "--lifetime", std::to_string(kEmulatorLifetimeSeconds),
                                     "--byte-order", options.byteOrder,
                                     "--trace", tracePath_};
    if (options.usb) args.insert(args.end(), {"--usb-path", usbPath_});
    for (const std::string& fault : options.faults) args.insert(args.end(), {"--fault", fault});
    if (!options.device.empty()) args.insert(args.end(), {"--device", options.device});
    if (!options.caps.empty()) args.insert(args.end(), {"--caps", options.caps});
    if (!options.pageDir.empty()) args.insert(args.end(), {"--page-dir", options.pageDir});
    if (options.packetOctets != 0) args.insert(args.end(), {"--packet-octets", std::to_string(options.packetOctets)});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return "pipe2 failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // the emulator is run as a package from the folder that holds tools/
    posix_spawn_file_actions_addchdir_np(&actions, QV_PROJECT_ROOT);
    int rc = ::posix_spawn(&pid_, QV_PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    stdoutFd_ = pipeFds[0];
    if (rc != 0) {
        pid_ = -1;
        StopProcess();
        return "cannot start " + std::string(QV_PYTHON) + ": " + std::strerror(rc);
    }

    const auto deadline = Clock::now() + kEmulatorReadyTimeout;
    std::string line;
    while (line.empty() || line.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{stdoutFd_, POLLIN, 0};
        char c;
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
            ::read(stdoutFd_, &c, 1) != 1 || line.size() >= kMaxReadyLine) {
            StopProcess();
            return "emulator on " + address_ + " not ready: '" + line + "' " + FileText(errorPath);
        }
        line += c;
    }
    line.pop_back();
    readyLine_ = line;
    try {
        rootPort_ = PortOf(Field(line, "tcp"));
        servicePort_ = PortOf(Field(line, "service"));
    } catch (const std::exception&) {
        StopProcess();
        return "emulator on " + address_ + " printed '" + line + "'";
    }
    return {};
}

EmulatorProcess::~EmulatorProcess() { Stop(); }

void EmulatorProcess::StopProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + kEmulatorStopTimeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
    stdoutFd_ = -1;
}

void EmulatorProcess::Stop() {
    StopProcess();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> EmulatorProcess::traceLines() const {
    std::vector<std::string> lines;
    std::ifstream in(tracePath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace qv::test
