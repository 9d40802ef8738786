// The exception face and its addressable class: a value made of members whose
// type code is an exception type. Its repository id is no part of its wire
// form (a reply carries it before the members). Nothing here throws: raising an
// exception reports it and returns.
#pragma once

#include <cstdint>

#include "broker/core/member_list_face.h"

namespace qv {

// The reply-status numbers of the two exception categories.
enum ExceptionCategory : uint32_t {
    UserExceptionCategory = 1,
    SystemExceptionCategory = 2,
};

} // namespace qv

class _Nembro_ExceptionBase : public virtual qv::MemberListBase {
public:
    // One of qv::ExceptionCategory.
    virtual uint32_t exceptionCategory() const = 0;
    // Reports the exception and returns; nothing is thrown.
    virtual void _raise() const = 0;

    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The exception face for its class id.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

    // The object `value` holds as an exception face; null when it holds no
    // object or one that is no exception.
    static _Nembro_ExceptionBase* _fromValue(const _Nembro_Value& value);

protected:
    // The value's type code as an exception type, or null.
    const qv::IDL_MemberListType* memberList() const override;
};

class _Nembro_AddressableException : public virtual _Nembro_ExceptionBase, public virtual qv::AddressableMembers {
public:
    // This value for the addressable-exception bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // An exception type "Nembro::AddressableException" without members bound
    // through the core mapping with flag 0; built once.
    static const _Nembro_BoundType& _addressableBoundType();
};
