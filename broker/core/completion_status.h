// How far a failed call got before it failed: YES, NO or MAYBE. It is the enum
// member "completed" of every system exception and travels as an unsigned
// 32-bit number; any number received is kept as it came.
#pragma once

#include <cstdint>

#include "broker/core/enum_face.h"

class _Nembro_CompletionStatus : public virtual _Nembro_AddressableEnum {
public:
    enum Status : int32_t { YES = 0, NO = 1, MAYBE = 2 };

    // MAYBE.
    _Nembro_CompletionStatus() = default;
    explicit _Nembro_CompletionStatus(int32_t status) : value_(status) {}
    _Nembro_CompletionStatus(const _Nembro_CompletionStatus& other)
        : _Nembro_TxType(), _Nembro_EnumBase(), _Nembro_AddressableEnum(), value_(other.value_)
    {
    }
    _Nembro_CompletionStatus& operator=(const _Nembro_CompletionStatus& other)
    {
        value_ = other.value_;
        return *this;
    }

    int32_t status() const { return value_; }

    // Stores any number; 1.
    int setValue(uint32_t value) override;
    uint32_t value() const override { return static_cast<uint32_t>(value_); }
    // A view of the number as an unsigned long.
    _Nembro_Value valueRef() override;

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    // This value for its own bound type, else the addressable enum's answer.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    _Nembro_Value _clone() const override;

    // The enum type "completion_status" with YES, NO, MAYBE, and its binding
    // through the core mapping with flag 1 and a factory of MAYBE values.
    static const _Nembro_TypeRef& _typeCode();
    static const _Nembro_BoundType& _staticBoundType();

private:
    int32_t value_ = MAYBE;
};
