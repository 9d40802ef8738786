/*
 * Counts system calls by stopping a forked child at kernel entry and exit. The child halts itself
 * before the work, so the parent can set its tracing options first, then resume it from stop to
 * stop until it ends. The per-run figure comes from two such children.
 */
#include "bench/broker/syscall_count.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace giop_bench {

int64_t countSystemCalls(const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int64_t entered = 0;
    bool entering = true;
    int pass = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass))) != 0) return -1;
        if (waitpid(child, &status, 0) != child) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? entered : -1;
        if (WIFSIGNALED(status)) return -1;
        pass = 0;
        // Bit 0x80 tells a system call stop from a real SIGTRAP. Stops alternate between entry and
        // exit, so only entries count.
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (entering) ++entered;
            entering = !entering;
        } else {
            // Handed over at the next resume; 0 there would swallow the signal.
            pass = WSTOPSIG(status);
        }
    }
}

double systemCallsPerRun(const std::function<bool()>& step, int runs)
{
    const auto repeat = [&](int n) {
        return [&, n] {
            for (int i = 0; i < n; ++i)
                if (!step()) return false;
            return true;
        };
    };
    const int64_t one = countSystemCalls(repeat(1));
    const int64_t many = countSystemCalls(repeat(runs));
    if (one < 0 || many < 0 || runs < 2) return -1;
    // With runs = 11, counts of 8 and 58 give 50 / 10 = 5.
    return static_cast<double>(many - one) / (runs - 1);
}

}  // namespace giop_bench
