// System calls counted by tracing: `work` runs in a forked child that this
// process traces, and every system call the child's calling thread enters is
// counted. The child inherits the parent's connections and broker state, and
// nothing it does comes back.
#pragma once

#include <cstdint>
#include <functional>

namespace giop_bench {

// System calls that `work` made in the child, or -1 when it could not be
// traced or failed (answered false).
int64_t countSystemCalls(const std::function<bool()>& work);

// System calls per run of `step`: the count of `runs` steps less that of one,
// divided by runs - 1, so that what the child does to start and to end drops
// out. -1 when either count failed.
double systemCallsPerRun(const std::function<bool()>& step, int runs);

}  // namespace giop_bench
