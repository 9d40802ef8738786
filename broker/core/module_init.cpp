#include "broker/core/module_init.h"

int32_t _Nembro_ModuleInit::add(Callback callback)
{
    if (count_ >= kModuleListCapacity) return -1;
    callbacks_[count_++] = callback;
    return 0;
}

namespace {
// Set by startUpFailed during a run; runs happen on one thread at a time
// (start-up and shutdown are not called concurrently).
bool failureReported = false;
} // namespace

int32_t _Nembro_ModuleInit::run(int32_t phase) const
{
    failureReported = false;
    if (phase == Shutdown) {
        for (uint32_t i = count_; i > 0; --i) callbacks_[i - 1](phase);
    } else {
        for (uint32_t i = 0; i < count_; ++i) callbacks_[i](phase);
    }
    return failureReported ? 0 : 1;
}

void _Nembro_ModuleInit::startUpFailed() { failureReported = true; }
