// The IDL array value of the language mapping: N elements of a basic kind in
// one block of the broker's allocation, value-initialised, written and read
// without a length.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "broker/core/array_face.h"
#include "broker/core/idl_types.h"
#include "broker/core/qvl_element.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/static_type.h"
#include "broker/transport/os/os_memory.h"

template <uint32_t N, class T>
class _QVL_Array : public _Nembro_AddressableArray {
    static_assert(qv::Element<T>::kBasic, "arrays hold elements of a basic kind");

public:
    // N zero elements; without memory the array holds none, and then fails to
    // marshal and to take elements.
    _QVL_Array() : elements_(static_cast<T*>(qvOSMalloc(uint64_t{N} * sizeof(T))))
    {
        if (elements_) std::memset(static_cast<void*>(elements_), 0, N * sizeof(T));
    }
    _QVL_Array(const _QVL_Array& other)
        : _Nembro_TxType(), _Nembro_ArrayBase(), _Nembro_AddressableArray(),
          elements_(static_cast<T*>(qvOSMalloc(uint64_t{N} * sizeof(T))))
    {
        if (!elements_) return;
        if (other.elements_) std::memcpy(static_cast<void*>(elements_), other.elements_, N * sizeof(T));
        else std::memset(static_cast<void*>(elements_), 0, N * sizeof(T));
    }
    _QVL_Array& operator=(const _QVL_Array&) = delete;
    ~_QVL_Array() override { qvOSFree(elements_); }

    // The elements; null when they could not be allocated.
    T* data() const { return elements_; }

    int setElement(uint32_t index, const _Nembro_Value& value, int32_t mode) override
    {
        return index < N && elements_ ? qv::Element<T>::store(elements_[index], value, mode) : 0;
    }
    _Nembro_Value getElement(uint32_t index) const override
    {
        return index < N && elements_ ? qv::Element<T>::view(elements_[index]) : _Nembro_Value();
    }
    _Nembro_Value elementRef(uint32_t index) override { return getElement(index); }

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    void* _narrow(const _Nembro_BoundType& boundType) override
    {
        if (boundType == _staticBoundType()) return this;
        return _Nembro_AddressableArray::_narrow(boundType);
    }
    _Nembro_Value _clone() const override { return _Nembro_Value::fromObject(new (std::nothrow) _QVL_Array(*this)); }

    // Array of length N of the element's basic type; built once.
    static const _Nembro_TypeRef& _typeCode()
    {
        static const qv::StaticTypeCode<_Nembro_IDL_ArrayType> code{{qv::Element<T>::typeCode(), N, 0}};
        return code.ref;
    }
    // Bound through the QVL mapping with flag 1 and _factory; bound once.
    static const _Nembro_BoundType& _staticBoundType() { return qv::StaticBoundType<_QVL_Array>(); }
    // A new zero array in `out` (a null object without memory).
    static constexpr auto _factory = &qv::NewInstance<_QVL_Array>;

private:
    T* elements_;
};
