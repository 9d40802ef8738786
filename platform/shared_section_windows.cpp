#include "platform/shared_section.h"

#include <windows.h>

#include <cstring>

namespace {

// Room for the few sections the system shares (the log's banner words), and
// far more than they need.
constexpr size_t kSlotCount = 4;
constexpr size_t kSlotNameBytes = 32;  // NUL included
constexpr size_t kSlotDataBytes = 64;
// How often an opener looks again at a slot that another process is naming;
// naming one takes a few stores, so running out means that process died there.
constexpr int kNamingPolls = 1000;

enum SlotState : LONG { kUnnamed = 0, kNaming = 1, kNamed = 2 };

struct Slot {
    LONG state;
    char name[kSlotNameBytes];
    alignas(8) unsigned char data[kSlotDataBytes];
};

// The linker marks this section shared: one copy for every process that maps
// the module, zero when the first of them loads it.
Slot slots[kSlotCount] __attribute__((section(".shared"), shared)) = {};

// The slot's name, once named; null when it stays unnamed or in naming.
const char* nameOf(Slot& slot)
{
    for (int poll = 0; poll < kNamingPolls; ++poll) {
        const LONG state = InterlockedCompareExchange(&slot.state, kUnnamed, kUnnamed);
        if (state == kNamed) return slot.name;
        if (state == kUnnamed) return nullptr;
        Sleep(0);
    }
    return nullptr;
}

} // namespace

SharedSection::~SharedSection() = default;

std::unique_ptr<SharedSection> SharedSection::Open(std::string_view name, size_t size)
{
    if (name.empty() || name.size() >= kSlotNameBytes || size == 0 || size > kSlotDataBytes) return nullptr;
    for (Slot& slot : slots) {
        if (InterlockedCompareExchange(&slot.state, kNaming, kUnnamed) == kUnnamed) {
            std::memcpy(slot.name, name.data(), name.size());
            slot.name[name.size()] = '\0';
            InterlockedExchange(&slot.state, kNamed);
            return std::make_unique<SharedSection>(Token{}, slot.data, size);
        }
        const char* named = nameOf(slot);
        if (named && name == named) return std::make_unique<SharedSection>(Token{}, slot.data, size);
    }
    return nullptr;
}
