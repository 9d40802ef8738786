// The one depth counter of every reader that recurses on what it receives:
// type codes, values inside any values, and the default members of generic
// values. Each level holds a guard; past the limit the guard reports failure,
// and the reader answers 0 instead of going deeper.
#pragma once

#include <cstdint>

#include "broker/core/core_limits.h"

class _Nembro_NestingGuard {
public:
    _Nembro_NestingGuard() : within_(++depth() <= kNestingDepthLimit) {}
    ~_Nembro_NestingGuard() { --depth(); }
    _Nembro_NestingGuard(const _Nembro_NestingGuard&) = delete;
    _Nembro_NestingGuard& operator=(const _Nembro_NestingGuard&) = delete;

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
