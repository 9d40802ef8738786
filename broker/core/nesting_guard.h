// The one depth counter of every reader that recurses on what it receives:
// type codes, values inside any values, and the default members of generic
// values. Each level holds a guard; past the limit the guard reports failure,
// and the reader answers 0 instead of going deeper.
#pragma once

#include <cstdint>

#include "broker/core/core_limits.h"

namespace qv {

class NestingGuard {
public:
    NestingGuard() : within_(++depth() <= kNestingDepthLimit) {}
    ~NestingGuard() { --depth(); }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    // False when this level lies past kNestingDepthLimit.
    explicit operator bool() const { return within_; }

private:
    // This thread's current depth.
    static uint32_t& depth()
    {
        thread_local uint32_t current = 0;
        return current;
    }

    bool within_;
};

} // namespace qv
