// The exception face and its addressable class. An exception travels as its
// members in type-code order; its repository id is no part of this form (a
// reply carries it before the members). Nothing here throws: raising an
// exception reports it and returns.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/tx_type.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

namespace qv {

// The reply-status numbers of the two exception categories.
enum ExceptionCategory : uint32_t {
    UserExceptionCategory = 1,
    SystemExceptionCategory = 2,
};

} // namespace qv

class _Nembro_ExceptionBase : public virtual _Nembro_TxType {
public:
    // The questions of the value's own type code; nil strings, 0 and nil
    // references when it is no exception type or the index is not below the
    // count.
    virtual _Nembro_String repositoryId() const;
    virtual _Nembro_String typeName() const;
    virtual uint32_t memberCount() const;
    virtual _Nembro_TypeRef memberType(uint32_t index) const;
    virtual _Nembro_String memberName(uint32_t index) const;
    // One of qv::ExceptionCategory.
    virtual uint32_t exceptionCategory() const = 0;
    // Reports the exception and returns; nothing is thrown.
    virtual void _raise() const = 0;
    virtual int marshalMember(uint32_t index, _Nembro_Transport_OutStream& out) = 0;
    virtual int unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in) = 0;

    // Every member in order; 0 at the first that fails.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The exception face for its class id.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    // The object `value` holds as an exception face; null when it holds no
    // object or one that is no exception.
    static _Nembro_ExceptionBase* _fromValue(const _Nembro_Value& value);
};

class _Nembro_AddressableException : public virtual _Nembro_ExceptionBase {
public:
    // As _Nembro_AddressableStruct::setMember: 1 stored, 0 refused (a refused
    // value stays the caller's in every mode).
    virtual int setMember(uint32_t index, const _Nembro_Value& value, int32_t mode) = 0;
    // A read-only view of member `index`; empty past the members.
    virtual _Nembro_Value getMember(uint32_t index) const = 0;
    // A writable view of member `index`; empty when it has to be made (the
    // base answers empty).
    virtual _Nembro_Value memberRef(uint32_t index);

    // As the addressable struct moves its members.
    int marshalMember(uint32_t index, _Nembro_Transport_OutStream& out) override;
    int unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in) override;
    // This value for the addressable-exception bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // An exception type "Nembro::AddressableException" without members bound
    // through the core mapping with flag 0; built once.
    static const _Nembro_BoundType& _addressableBoundType();
};
