// A process-wide object that is built on first use and never destroyed: for
// tables that other statics may still reach while the process tears down
// (a log flushed at unload, a handle closed by a static's destructor).
#pragma once

#include <new>
#include <utility>

template <typename T>
class Immortal {
public:
    template <typename... Args>
    explicit Immortal(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};
