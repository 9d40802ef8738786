#include "broker/core/module_init.h"

int32_t _Nembro_ModuleInit::add(Callback callback)
{
    if (count_ >= kModuleListCapacity) return -1;
    callbacks_[count_++] = callback;
    return 0;
}

void _Nembro_ModuleInit::run(int32_t phase) const
{
    if (phase == Shutdown) {
        for (uint32_t i = count_; i > 0; --i) callbacks_[i - 1](phase);
        return;
    }
    for (uint32_t i = 0; i < count_; ++i) callbacks_[i](phase);
}
