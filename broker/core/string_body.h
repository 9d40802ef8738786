// The shared body of the broker's strings: a text, or the concatenation of two
// bodies that is flattened into one text the first time its characters are
// asked for. Counts are atomic so that strings sharing a body may be copied and
// dropped on several threads; flattening rewrites the body in place, so the
// characters of one body are asked for on one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "broker/transport/os/os_memory.h"

class _Nembro_StringBody : public BrokerAllocated {
public:
    enum Kind : uint32_t { Concatenation = 2, Text = 3 };

    // A text body over `text`, which it owns (a block of the broker's
    // allocation with a NUL at `length`); null when the record cannot be had
    // (the text is then freed).
    static _Nembro_StringBody* adoptText(char* text, uint32_t length);
    // A body over `left` followed by `right`, holding a count on each; null
    // when the record cannot be had or the joined length does not fit 32 bits.
    static _Nembro_StringBody* concatenate(_Nembro_StringBody* left, _Nembro_StringBody* right);

    uint32_t length() const { return length_; }
    Kind kind() const { return kind_; }
    // The NUL-terminated text; a concatenation is flattened first. Null only
    // when flattening could not allocate (the body then stays a concatenation).
    const char* text();

    void retain() { count_.fetch_add(1, std::memory_order_relaxed); }
    // The release that ends the last count destroys the body, and in turn the
    // parts it alone held, without recursion.
    void release();
    int32_t count() const { return count_.load(std::memory_order_relaxed); }

private:
    _Nembro_StringBody() = default;
    ~_Nembro_StringBody() = default;
    bool flatten();

    uint32_t length_ = 0;
    Kind kind_ = Text;
    // Kind 3: the owned text. Kind 2: left is a body.
    void* textOrLeft_ = nullptr;
    _Nembro_StringBody* right_ = nullptr;
    std::atomic<int32_t> count_{0};
};
