// Side-by-side timing for the broker benchmarks: the two contenders take
// turns, round after round, and each keeps its best round.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace giop_bench {

struct Cost {
    double wallMicros = 1e300;  // per step, best round
    double cpuMicros = 1e300;   // user and system time of this process per step, best round
};

inline double cpuMicrosNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Runs `steps` steps, keeping the better cost in `best`; false when a step
// failed.
inline bool measure(Cost& best, int steps, const std::function<bool()>& step)
{
    using Clock = std::chrono::steady_clock;
    const double cpu0 = cpuMicrosNow();
    const auto t0 = Clock::now();
    for (int i = 0; i < steps; ++i)
        if (!step()) return false;
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    best.wallMicros = std::min(best.wallMicros, wall / steps);
    best.cpuMicros = std::min(best.cpuMicros, (cpuMicrosNow() - cpu0) / steps);
    return true;
}

// Wall times of single steps, for a median that neither a lucky nor a busy
// moment of the shared machine moves far; the contenders take turns step by
// step.
class Samples {
public:
    // Times one step; false when it failed.
    bool add(const std::function<bool()>& step)
    {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        const bool ok = step();
        micros_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        return ok;
    }
    double median() const
    {
        std::vector<double> sorted = micros_;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double fastest() const { return micros_.empty() ? 0 : *std::min_element(micros_.begin(), micros_.end()); }
    // The median of this step's time over `other`'s step taken beside it:
    // neighbours in time share the state of the machine.
    double medianRatioTo(const Samples& other) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < micros_.size() && i < other.micros_.size(); ++i)
            ratios.push_back(micros_[i] / other.micros_[i]);
        std::sort(ratios.begin(), ratios.end());
        return ratios.empty() ? 0 : ratios[ratios.size() / 2];
    }

private:
    std::vector<double> micros_;
};

}  // namespace giop_bench
