// The IDL sequence value of the language mapping: a chunked store that is also
// a transmissible sequence. The octet sequence keeps one plain buffer instead
// (qvl_octet_sequence.h).
#pragma once

#include <cstdint>
#include <new>

#include "broker/core/idl_types.h"
#include "broker/core/ms_seq.h"
#include "broker/core/qvl_element.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/sequence_face.h"
#include "broker/core/static_type.h"

template <class T>
class _QVL_Sequence : public MS_Seq<T>, public _Nembro_AddressableSequence {
public:
    _QVL_Sequence() = default;
    _QVL_Sequence(const _QVL_Sequence& other)
        : _Nembro_TxType(), _Nembro_SequenceBase(), MS_Seq<T>(other), _Nembro_AddressableSequence()
    {
    }
    _QVL_Sequence& operator=(const _QVL_Sequence& other)
    {
        MS_Seq<T>::operator=(other);
        return *this;
    }

    // The sequence's type code: unbounded, of the element's type; built once.
    virtual const _Nembro_TypeRef& typeCode() const { return _typeCode(); }

    // The store's resize stays reachable beside the sequence face's length.
    using MS_Seq<T>::length;
    uint32_t length() const override { return MS_Seq<T>::length(); }
    int setElement(uint32_t index, const _Nembro_Value& value, int32_t mode) override
    {
        return index < length() ? qv::Element<T>::store((*this)[index], value, mode) : 0;
    }
    _Nembro_Value getElement(uint32_t index) const override
    {
        if (index >= length()) return {};
        return qv::Element<T>::view(const_cast<T&>((*this)[index]));
    }
    _Nembro_Value elementRef(uint32_t index) override
    {
        return index < length() ? qv::Element<T>::view((*this)[index]) : _Nembro_Value();
    }
    int setLength(uint32_t length) override { return MS_Seq<T>::length(length) ? 1 : 0; }

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    void* _narrow(const _Nembro_BoundType& boundType) override
    {
        return boundType == _staticBoundType() ? this : nullptr;
    }
    _Nembro_Value _clone() const override { return _Nembro_Value::fromObject(new (std::nothrow) _QVL_Sequence(*this)); }

    static const _Nembro_TypeRef& _typeCode()
    {
        static const qv::StaticTypeCode<_Nembro_IDL_SequenceType> code{{qv::Element<T>::typeCode(), 0, 0}};
        return code.ref;
    }
    // Bound through the QVL mapping with flag 1 and _factory; bound once.
    static const _Nembro_BoundType& _staticBoundType() { return qv::StaticBoundType<_QVL_Sequence>(); }
    // A new empty sequence in `out` (a null object without memory).
    static constexpr auto _factory = &qv::NewInstance<_QVL_Sequence>;
};

#include "broker/core/qvl_octet_sequence.h"
