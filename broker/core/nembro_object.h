// The broker's object reference: a counted handle on the shared reference
// record that says where the object lives and, once called, what carries the
// calls. Copies share the record; a reference without one is nil.
#pragma once

#include <cstdint>

#include "broker/core/nembro_servant_binding.h"
#include "broker/core/nembro_string.h"
#include "broker/core/tx_type.h"
#include "broker/core/type_ref.h"

class _IOP_IOR;
class _Nembro_CallInfo;
class _Nembro_Transport_ListeningPoint;

class _Nembro_Object : public virtual _Nembro_TxType {
public:
    // The nil reference.
    _Nembro_Object() = default;
    // Points at `record` (null: nil), taking a count on it.
    explicit _Nembro_Object(_IOP_IOR* record);
    _Nembro_Object(const _Nembro_Object& other) : _Nembro_Object(other.binding_) {}
    // A stringified reference ("IOR:" and hexadecimal); nil when it does not
    // parse.
    explicit _Nembro_Object(const _Nembro_String& text);
    // The new record gains a count before the old one loses one.
    _Nembro_Object& operator=(const _Nembro_Object& other);
    ~_Nembro_Object() override;

    int32_t _is_nil() const { return binding_ == nullptr ? 1 : 0; }
    // The record; null for nil.
    _IOP_IOR* _binding() const { return binding_; }
    // The listening point of the client the record is bound to; null when
    // nil or never bound.
    _Nembro_Transport_ListeningPoint* bound_listen_point() const;
    // Where the object lives. An in-process result holds a count on the
    // servant's binding, given back with _Nembro_ServantBinding::releaseHolder.
    _Nembro_Locality _locality() const;
    // Whether the object supports the interface whose object-reference type
    // is `type`: a servant of this process is asked directly, any other
    // object by an "_is_a" request. 0 also when the question failed, the
    // failure then left in `info` (InvalidObjRef for a nil reference).
    int32_t _is_a(_Nembro_TypeRef type, _Nembro_CallInfo& info) const;

    // The record, a record without a type id of its own written with the
    // repository id of this value's static type.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    // Drops the current record (the reference becomes nil) and reads a new one.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    // Null: the root class narrows to nothing.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // A new reference sharing the record.
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;

    // The IDL type Object bound through the core mapping with flag 0 and no
    // factory of its own; bound once.
    static const _Nembro_BoundType& _staticBoundType();
    static qv::ClassId classId();
    // The reference a Value holds, or null.
    static _Nembro_Object* _fromValue(const _Nembro_Value& value);
    static const _Nembro_Object* _fromValueConst(const _Nembro_Value& value) { return _fromValue(value); }

private:
    _IOP_IOR* binding_ = nullptr;
};
