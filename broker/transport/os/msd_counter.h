// A 32-bit counter that threads may advance at once without a lock of their
// own: each value is handed out once. It wraps from the largest value to the
// smallest.
#pragma once

#include <atomic>
#include <cstdint>

class MSD_Counter {
public:
    explicit MSD_Counter(int32_t start) : value_(start) {}
    MSD_Counter(const MSD_Counter&) = delete;
    MSD_Counter& operator=(const MSD_Counter&) = delete;

    // Adds one and returns the new value.
    int32_t increment() { return next() + 1; }
    // Returns the value and then adds one.
    int32_t next() { return value_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> value_;
};
