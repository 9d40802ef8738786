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

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/support_limits.h"

// Each start attempt calls Spawn, which leaves the child in pid_ and the read end of its standard
// output in stdoutFd_, then ReadReadyLine, which drains that pipe up to the first line feed.
// StopProcess ends the child, closes the pipe and puts both members back to -1. It checks each
// member before using it, so it may follow a failed Spawn or run twice.
extern char** environ;

namespace qv::test {

using Clock = std::chrono::steady_clock;

std::string EmulatorProcess::Spawn(std::vector<std::string>& args, const std::string& errorPath) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps both original ends out of the child; the dup2 copy on its standard
    // output loses the flag and survives.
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
    // posix_spawn returns the error number instead of setting errno, and may leave pid_
    // unspecified, so it is reset before StopProcess could signal it.
    if (rc != 0) {
        pid_ = -1;
        StopProcess();
        return "cannot start " + std::string(QV_PYTHON) + ": " + std::strerror(rc);
    }
    return {};
}

std::filesystem::path EmulatorProcess::SharedTemporaryFolder() { return std::filesystem::temp_directory_path(); }

bool EmulatorProcess::ReadReadyLine(std::string& line) {
    const auto deadline = Clock::now() + kEmulatorReadyTimeout;
    while (line.empty() || line.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{stdoutFd_, POLLIN, 0};
        char c;
        // A timeout, end of file or overlong line all end here, with the partial text left in
        // `line` for the failure message.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
            ::read(stdoutFd_, &c, 1) != 1 || line.size() >= kMaxReadyLine)
            return false;
        line += c;
    }
    line.pop_back();
    return true;
}

void EmulatorProcess::StopProcess() {
    // The guard matters: kill with -1 would signal every process this user may signal.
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

}  // namespace qv::test
