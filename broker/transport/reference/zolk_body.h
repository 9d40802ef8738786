// Base of the broker's shared bodies: a body is made with count 0, each holder
// adds a reference when it takes the body and releases it when it lets go, and
// the release that ends the last reference destroys the body.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/transport/os/os_memory.h"

class ZOLK_Body : public BrokerAllocated {
public:
    ZOLK_Body() = default;
    ZOLK_Body(const ZOLK_Body&) = delete;
    ZOLK_Body& operator=(const ZOLK_Body&) = delete;
    virtual ~ZOLK_Body() = default;

    virtual void _add_ref() { count_.fetch_add(1, std::memory_order_relaxed); }

    // Destroys the body (which must have come from `new`) when the count
    // reaches 0. Holders on several threads may release at once.
    virtual void _release()
    {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // The number of holders, for diagnostics and tests.
    int32_t _ref_count() const { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count_{0};
};
