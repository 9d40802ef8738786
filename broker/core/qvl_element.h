// How the mapped containers hold one element: a basic number of a fixed kind,
// or a value class of the generated code, which names its own type code and
// bound type.
#pragma once

#include <cstdint>
#include <type_traits>

#include "broker/core/primitive.h"
#include "broker/core/type_kind.h"
#include "broker/core/value.h"

namespace qv {

template <class T>
constexpr int32_t BasicKindOf()
{
    if constexpr (std::is_same_v<T, int16_t>) return tk_short;
    else if constexpr (std::is_same_v<T, int32_t>) return tk_long;
    else if constexpr (std::is_same_v<T, uint16_t>) return tk_ushort;
    else if constexpr (std::is_same_v<T, uint32_t>) return tk_ulong;
    else if constexpr (std::is_same_v<T, float>) return tk_float;
    else if constexpr (std::is_same_v<T, double>) return tk_double;
    else if constexpr (std::is_same_v<T, char>) return tk_char;
    else if constexpr (std::is_same_v<T, unsigned char>) return tk_octet;
    else return 0;
}

template <class T>
struct Element {
    static constexpr bool kBasic = BasicKindOf<T>() != 0;

    // The element's type code.
    static const _Nembro_TypeRef& typeCode()
    {
        if constexpr (kBasic) return _Nembro_TypeRef::forKind(BasicKindOf<T>());
        else return T::_typeCode();
    }

    // A view of `element` that owns nothing.
    static _Nembro_Value view(T& element)
    {
        if constexpr (kBasic) {
            _Nembro_Value v;
            if constexpr (std::is_same_v<T, int16_t>) return v.setShort(&element);
            else if constexpr (std::is_same_v<T, int32_t>) return v.setLong(&element);
            else if constexpr (std::is_same_v<T, uint16_t>) return v.setUShort(&element);
            else if constexpr (std::is_same_v<T, uint32_t>) return v.setULong(&element);
            else if constexpr (std::is_same_v<T, float>) return v.setFloat(&element);
            else if constexpr (std::is_same_v<T, double>) return v.setDouble(&element);
            else if constexpr (std::is_same_v<T, char>) return v.setChar(&element);
            else return v.setOctet(reinterpret_cast<uint8_t*>(&element));
        } else {
            return _Nembro_Value::fromObject(&element);
        }
    }

    // Copies what `value` holds into `element` when it is an element of this
    // type, and with mode Take releases the value's storage. 1, or 0 with both
    // unchanged.
    static int store(T& element, const _Nembro_Value& value, int32_t mode)
    {
        const T* source;
        if constexpr (kBasic) source = static_cast<const T*>(value.getBasicConst(BasicKindOf<T>()));
        else source = static_cast<const T*>(value.narrow(T::_staticBoundType()));
        if (!source) return 0;
        element = *source;
        if (mode == qv::storage::Take) _Nembro_Value(value).release();
        return 1;
    }
};

} // namespace qv
