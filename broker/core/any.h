// The IDL any: a value that carries its own type code. It travels as the type
// code of its content followed by the content; on reading, the type code is
// bound through the any's mapping and the mapping's factory makes the value
// the content is read into (a basic value, a string, another any, a generic
// value, a registered exception).
#pragma once

#include <cstdint>

#include "broker/core/bound_type.h"
#include "broker/core/tx_type.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

class _Nembro_AnyBase : public virtual _Nembro_TxType {
public:
    // The content's bound type.
    virtual _Nembro_BoundType boundType() const = 0;
    // The content's type code (nil for an empty any).
    virtual _Nembro_TypeRef typeRef() const;
    // Writes the content alone; 1 or 0.
    virtual int marshalValue(_Nembro_Transport_OutStream& out) = 0;
    // Makes a content of type `typeCode` and reads it from `in`; 1, or 0 with
    // the old content kept.
    virtual int unmarshalValue(const _Nembro_TypeRef& typeCode, _Nembro_Transport_InStream& in) = 0;

    // The content's type code, then (when it went through) the content.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    // A type code, then a content of that type; 0 for nesting past
    // kNestingDepthLimit or a type the mapping makes nothing for.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The any face for its class id.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};

class _Nembro_AddressableAny : public virtual _Nembro_AnyBase {
public:
    // Replaces the content. Mode Take hands `value`'s storage to the any; any
    // other mode keeps a copy. 1 done; 0 when the copy could not be made, the
    // old content then staying.
    virtual int setValue(const _Nembro_Value& value, int32_t mode) = 0;
    // A view of the content, through which it is read or written in place.
    virtual _Nembro_Value value() const = 0;

    // The content's bound type (the nil bound type for an empty any).
    _Nembro_BoundType boundType() const override;
    // The content's view written by kind; an empty content writes nothing.
    int marshalValue(_Nembro_Transport_OutStream& out) override;
    // Binds `typeCode` through the mapping of this any's own bound type (flag
    // 0, no factory), reads a new instance and stores it with mode Take; an
    // instance that was not read or not stored is released.
    int unmarshalValue(const _Nembro_TypeRef& typeCode, _Nembro_Transport_InStream& in) override;
    // The addressable any for its class id, else the any face's.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};

// The language mapping's any; it owns its content.
class _QVL_Any : public _Nembro_AddressableAny {
public:
    // Empty.
    _QVL_Any() = default;
    // Holds a copy of `other`'s content (empty when the copy could not be
    // made; _clone reports that as a failure).
    _QVL_Any(const _QVL_Any& other);
    _QVL_Any& operator=(const _QVL_Any&) = delete;
    ~_QVL_Any() override;

    // Nothing changes, answering 1, when `value` is the content itself.
    int setValue(const _Nembro_Value& value, int32_t mode) override;
    _Nembro_Value value() const override { return value_; }
    // The any type code (kind 11, no parameters).
    virtual const _Nembro_TypeRef& _typeCode() const;

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    const _Nembro_TypeRef& _typeRef() const override { return _typeCode(); }
    // This any for its own bound type; the content's narrow for the content's
    // bound type; for another bound type of the content's type code, the
    // content converted into a new instance of that type, which then becomes
    // the content; else null, the content unchanged.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // Null object when the copy or its content could not be made.
    _Nembro_Value _clone() const override;
    // The any's own ids, else the content's answer.
    void* _castById(qv::ClassId id) override;

    // The any type code bound through the QVL mapping with flag 0 and _factory.
    static const _Nembro_BoundType& _staticBoundType();
    // A new empty any in `out` (a null object without memory).
    static _Nembro_Value& _factory(_Nembro_Value& out, const _Nembro_BoundType& type);

private:
    _Nembro_Value value_;
};
