/*
 * Keeps the process's handle-to-channel map behind one mutex. Adding stores a shared reference
 * under a fresh value, finding copies that reference, and removing passes it to the caller, so a
 * channel in use outlives its table entry.
 */
#include "platform/device_handle_table.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/immortal.h"

namespace {

// Handle values step by 4 from 4, as kernel handles do: never null, never
// INVALID_HANDLE_VALUE.
constexpr uintptr_t kHandleStep = 4;

struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<StillImageChannel>> channels;
    // The value handed out last; it only grows, so the first handles are 4, 8 and 12 even when 4
    // is removed in between.
    uintptr_t last = 0;
};

// Handles may still be closed by other statics while the process tears down.
Table& TheTable()
{
    static Immortal<Table> table;
    return table.get();
}

}  // namespace

HANDLE AddDeviceHandle(std::shared_ptr<StillImageChannel> channel)
{
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    try {
        uintptr_t value = t.last + kHandleStep;
        t.channels.emplace(value, std::move(channel));
        // Advanced only after the insertion succeeded, so running out of memory uses up no value.
        t.last = value;
        return reinterpret_cast<HANDLE>(value);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<StillImageChannel> FindDeviceHandle(HANDLE handle)
{
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto found = t.channels.find(reinterpret_cast<uintptr_t>(handle));
    return found == t.channels.end() ? nullptr : found->second;
}

std::shared_ptr<StillImageChannel> RemoveDeviceHandle(HANDLE handle)
{
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto found = t.channels.find(reinterpret_cast<uintptr_t>(handle));
    if (found == t.channels.end()) return nullptr;
    // Moved out before the erase, so that dropping the last reference happens in the caller, after
    // the mutex is released.
    std::shared_ptr<StillImageChannel> channel = std::move(found->second);
    t.channels.erase(found);
    return channel;
}
