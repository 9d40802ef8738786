// A thread-local storage slot: one pointer per thread, null until that thread
// sets it. Slots are allocated at run time, so an object can own one.
#pragma once

#include <pthread.h>

class ThreadLocalSlot {
public:
    ThreadLocalSlot() { valid_ = pthread_key_create(&key_, nullptr) == 0; }
    ~ThreadLocalSlot()
    {
        if (valid_) pthread_key_delete(key_);
    }
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    // False when the system had no slot left; Get then answers null and Set fails.
    bool valid() const { return valid_; }
    void* Get() const { return valid_ ? pthread_getspecific(key_) : nullptr; }
    bool Set(void* value) { return valid_ && pthread_setspecific(key_, value) == 0; }

private:
    pthread_key_t key_{};
    bool valid_ = false;
};
