// An enum known only by its type code: an unsigned 32-bit number, never
// compared with the enumerator count.
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/enum_face.h"

class _Nembro_GenericEnum : public virtual _Nembro_AddressableEnum {
public:
    // Value 0.
    explicit _Nembro_GenericEnum(const _Nembro_BoundType& type) : type_(type) {}
    _Nembro_GenericEnum(const _Nembro_GenericEnum& other)
        : _Nembro_TxType(), _Nembro_EnumBase(), _Nembro_AddressableEnum(), type_(other.type_), value_(other.value_)
    {
    }
    _Nembro_GenericEnum& operator=(const _Nembro_GenericEnum&) = delete;

    // Stores any number; 1.
    int setValue(uint32_t value) override
    {
        value_ = value;
        return 1;
    }
    uint32_t value() const override { return value_; }
    // A view of the number as an unsigned long, read into in place.
    _Nembro_Value valueRef() override { return _Nembro_Value::fromULong(&value_); }

    const _Nembro_BoundType& _boundType() const override { return type_; }
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    _Nembro_BoundType type_;
    uint32_t value_ = 0;
};
