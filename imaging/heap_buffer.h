// A byte buffer from the runtime heap with the pipeline's spare bytes behind
// its nominal size; allocation failure is an answer, not an exception.
#pragma once

#include <cstdlib>
#include <utility>

#include "imaging/imaging_limits.h"
#include "imaging/malloc_ptr.h"

class HeapBuffer {
public:
    // Replaces the contents with `nominal` zeroed bytes plus the spare bytes;
    // false (contents unchanged) when memory runs out.
    bool allocate(DWORD nominal)
    {
        BYTE* p = static_cast<BYTE*>(std::calloc(size_t{nominal} + kBufferSpareBytes, 1));
        if (!p) return false;
        data_.reset(p);
        size_ = nominal;
        return true;
    }

    BYTE* data() const { return data_.get(); }
    // The nominal size; the spare bytes are never counted.
    DWORD size() const { return size_; }

    void swap(HeapBuffer& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
    }

private:
    MallocPtr<BYTE> data_;
    DWORD size_ = 0;
};
