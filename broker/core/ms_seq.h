// The chunked sequence store: a chain of element blocks with a cursor on the
// block last visited, so that walking the elements in order costs no search
// and growing never moves elements already stored.
#pragma once

#include <cstdint>
#include <new>

#include "broker/core/core_limits.h"
#include "broker/transport/os/os_limits.h"

template <class T>
struct MS_SeqChunk {
    MS_SeqChunk* next = nullptr;
    T* elements = nullptr;
    uint32_t capacity = 0;
    uint32_t firstUsed = 0;
    uint32_t lastUsed = 0;
    // 1: the block frees its array (every block the store makes).
    int32_t owns = 1;

    uint32_t count() const { return lastUsed - firstUsed + 1; }
};

// The fewest elements a block appended to a store of T holds: a block's
// worth of 512 bytes, at least one. A generated record names its own count
// in the record itself (record_kit.h): the device's generated code fixed
// that count from the record's size there, and a record here has another size
// (other member types, other padding), so a count computed here would grow a
// sequence's store in other steps than the protocol's.
template <class T>
inline constexpr uint32_t MS_SeqMinimumChunk = sizeof(T) >= kSeqChunkBytes ? 1 : kSeqChunkBytes / sizeof(T);

template <class T>
class MS_Seq {
public:
    static constexpr uint32_t kMinimumBlock = MS_SeqMinimumChunk<T>;

    MS_Seq() = default;
    MS_Seq(const MS_Seq& other) { *this = other; }
    virtual ~MS_Seq() { cut(); }

    // Self-assignment does nothing; otherwise the length and the elements in
    // index order. Without memory the store keeps what fitted.
    MS_Seq& operator=(const MS_Seq& other)
    {
        if (this == &other) return *this;
        if (!length(other.length())) return *this;
        for (uint32_t i = 0; i < length_; ++i) (*this)[i] = other[i];
        return *this;
    }

    uint32_t length() const { return length_; }

    // Sets the number of elements; slots that come (back) into use hold
    // value-initialised elements. False, with the store unchanged, when a
    // block cannot be allocated.
    bool length(uint32_t n)
    {
        if (n == length_) return true;
        if (n == 0) {
            cut();
            return true;
        }
        if (!tail_) {
            Chunk* c = newChunk(n, n == 1 ? kMinimumBlock : n);
            if (!c) return false;
            head_ = tail_ = c;
        } else if (n > length_) {
            if (!grow(n - length_)) return false;
        } else {
            shrink(n);
        }
        length_ = n;
        cursor_ = tail_;
        cursorBase_ = length_ - tail_->count();
        return true;
    }

    // The element at `i`, which the caller keeps below the length. The
    // writable form moves the cursor to the element's block. The read-only
    // form tries the tail first and never moves the cursor, so that any number
    // of threads may read one sequence at once.
    T& operator[](uint32_t i)
    {
        Place at = locate(i);
        cursor_ = at.chunk;
        cursorBase_ = at.base;
        return at.chunk->elements[at.chunk->firstUsed + (i - at.base)];
    }
    const T& operator[](uint32_t i) const
    {
        const uint32_t tailBase = length_ - tail_->count();
        const Place at = i >= tailBase ? Place{tail_, tailBase} : locate(i);
        return at.chunk->elements[at.chunk->firstUsed + (i - at.base)];
    }

    // Appends a copy of `element`; its index, or kNoIndex without memory.
    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;
    uint32_t append(const T& element)
    {
        if (length_ == kNoIndex || !length(length_ + 1)) return kNoIndex;
        (*this)[length_ - 1] = element;
        return length_ - 1;
    }

    // The cursor's block and base, for tests of the walk.
    const MS_SeqChunk<T>* cursorChunk() const { return cursor_; }
    uint32_t cursorBase() const { return cursorBase_; }
    const MS_SeqChunk<T>* headChunk() const { return head_; }

private:
    using Chunk = MS_SeqChunk<T>;

    // A block is at most what the broker's allocation can serve at once.
    static Chunk* newChunk(uint32_t used, uint32_t capacity)
    {
        if (uint64_t{capacity} * sizeof(T) >= kOSAllocationLimit) return nullptr;
        Chunk* c = new (std::nothrow) Chunk;
        if (!c) return nullptr;
        c->elements = new (std::nothrow) T[capacity]();
        if (!c->elements) {
            delete c;
            return nullptr;
        }
        c->capacity = capacity;
        c->lastUsed = used - 1;
        return c;
    }

    static void freeChain(Chunk* c)
    {
        while (c) {
            Chunk* next = c->next;
            if (c->owns) delete[] c->elements;
            delete c;
            c = next;
        }
    }

    void cut()
    {
        freeChain(head_);
        head_ = tail_ = cursor_ = nullptr;
        cursorBase_ = 0;
        length_ = 0;
    }

    bool grow(uint32_t added)
    {
        const uint64_t newLast = uint64_t{tail_->lastUsed} + added;
        if (newLast < tail_->capacity) {
            resetSlots(tail_, tail_->lastUsed + 1, static_cast<uint32_t>(newLast));
            tail_->lastUsed = static_cast<uint32_t>(newLast);
            return true;
        }
        const uint32_t rest = static_cast<uint32_t>(newLast - tail_->capacity + 1);
        Chunk* c = newChunk(rest, rest > kMinimumBlock ? rest : kMinimumBlock);
        if (!c) return false;
        resetSlots(tail_, tail_->lastUsed + 1, tail_->capacity - 1);
        tail_->lastUsed = tail_->capacity - 1;
        tail_->next = c;
        tail_ = c;
        return true;
    }

    // Slots left behind by an earlier shrink hold old elements; they come
    // back into use as new, value-initialised ones.
    static void resetSlots(Chunk* c, uint32_t from, uint32_t to)
    {
        for (uint32_t s = from; s <= to && s < c->capacity; ++s) c->elements[s] = T();
    }

    void shrink(uint32_t n)
    {
        Chunk* c = head_;
        uint32_t remaining = n;
        while (remaining > c->count()) {
            remaining -= c->count();
            c = c->next;
        }
        c->lastUsed = c->firstUsed + remaining - 1;
        freeChain(c->next);
        c->next = nullptr;
        tail_ = c;
    }

    // A block and the index of its first element.
    struct Place {
        Chunk* chunk;
        uint32_t base;
    };

    // The block that holds element `i`: walked to from the cursor, or from
    // the head for an index before it.
    Place locate(uint32_t i) const
    {
        Place at{cursor_, cursorBase_};
        if (!at.chunk || i < at.base) at = {head_, 0};
        while (at.chunk->firstUsed + (i - at.base) > at.chunk->lastUsed) {
            at.base += at.chunk->count();
            at.chunk = at.chunk->next;
        }
        return at;
    }

    Chunk* head_ = nullptr;
    Chunk* tail_ = nullptr;
    Chunk* cursor_ = nullptr;
    uint32_t cursorBase_ = 0;
    uint32_t length_ = 0;
};
