// A counted COM reference that releases itself: the one way this system holds
// an interface pointer beyond a call.
#pragma once

#include <utility>

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& other) : ptr_(other.ptr_)
    {
        if (ptr_) ptr_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(ptr_, other.ptr_);
        return *this;
    }

    // Takes over a reference that the caller already owns.
    static ComPtr Attach(T* owned)
    {
        ComPtr p;
        p.ptr_ = owned;
        return p;
    }
    // Adds a reference of its own.
    static ComPtr Share(T* borrowed)
    {
        if (borrowed) borrowed->AddRef();
        return Attach(borrowed);
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Hands the reference to the caller, who releases it.
    T* Detach() { return std::exchange(ptr_, nullptr); }
    void reset()
    {
        if (T* p = std::exchange(ptr_, nullptr)) p->Release();
    }
    // For out-parameters: releases what is held and gives the slot.
    void** put()
    {
        reset();
        return reinterpret_cast<void**>(&ptr_);
    }

private:
    T* ptr_ = nullptr;
};
