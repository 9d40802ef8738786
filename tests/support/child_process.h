// Runs a function in a forked child process and reports how it ended, for
// tests of what other processes see. The child never returns into the test
// framework: it leaves with _exit.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

class ChildProcess {
public:
    // Starts `body` in a child; its result is the child's exit code.
    explicit ChildProcess(const std::function<int()>& body)
    {
        pid_ = fork();
        if (pid_ == 0) _exit(body());
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // The exit code, or 128 + the signal that ended the child; -1 when the
    // child could not be started.
    int Wait()
    {
        if (pid_ <= 0) return -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0) {}
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void Kill()
    {
        kill(pid_, SIGKILL);
        Wait();
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A one-shot signal between a child and its parent over a pipe.
class Signal {
public:
    Signal()
    {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Signal()
    {
        close(fds_[0]);
        close(fds_[1]);
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void Raise()
    {
        char c = 1;
        (void)!write(fds_[1], &c, 1);
    }
    // True when raised; false when nothing came within kAwaitMs (the other
    // side failed before raising), so that a broken test fails instead of hanging.
    bool Await()
    {
        pollfd ready{fds_[0], POLLIN, 0};
        char c = 0;
        return poll(&ready, 1, kAwaitMs) == 1 && read(fds_[0], &c, 1) == 1;
    }

    static constexpr int kAwaitMs = 10000;

private:
    int fds_[2];
};
