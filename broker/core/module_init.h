// The module start-up list: the callbacks through which the broker's modules
// start, print their option help and shut down, run in registration order
// (shutdown in reverse).
#pragma once

#include <cstdint>

#include "broker/core/core_limits.h"

class _Nembro_ModuleInit {
public:
    enum Phase : int32_t { StartUp = 0, Shutdown = 1, Usage = 2 };
    using Callback = void (*)(int32_t phase);

    // An empty list; the broker's own is `instance`.
    _Nembro_ModuleInit() = default;
    _Nembro_ModuleInit(const _Nembro_ModuleInit&) = delete;
    _Nembro_ModuleInit& operator=(const _Nembro_ModuleInit&) = delete;

    // Appends `callback`; 0, or -1 when the list is full (the callback is then
    // not registered).
    int32_t add(Callback callback);
    // Shutdown calls every callback from the last registered to the first; any
    // other phase calls them in registration order. 1, or 0 when a callback
    // reported with startUpFailed that its start-up step failed (the later
    // callbacks still run).
    int32_t run(int32_t phase) const;
    // Called by a module's start-up step that could not do its work (a lock,
    // a table, a factory or a registration that the broker needs is missing),
    // so that the broker's start-up reports failure.
    static void startUpFailed();
    uint32_t count() const { return count_; }

    // The broker's list, holding its modules' registrations in their fixed
    // order (made from the start-up code's one table, never by the order in
    // which files happen to be initialised).
    static _Nembro_ModuleInit& instance();

private:
    Callback callbacks_[kModuleListCapacity] = {};
    uint32_t count_ = 0;
};
