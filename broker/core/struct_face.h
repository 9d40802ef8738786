// The struct face and its addressable class: a value made of members whose
// type code is a struct type (what the members do is the member-list face's).
#pragma once

#include <cstdint>

#include "broker/core/member_list_face.h"

class _Nembro_StructBase : public virtual qv::MemberListBase {
public:
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The struct face for its class id.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();

protected:
    // The value's type code as a struct type, or null.
    const qv::IDL_MemberListType* memberList() const override;
};

class _Nembro_AddressableStruct : public virtual _Nembro_StructBase, public virtual qv::AddressableMembers {
public:
    // This value for the addressable-struct bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // An empty struct type "Nembro::AddressableStruct" bound through the core
    // mapping with flag 0; built once.
    static const _Nembro_BoundType& _addressableBoundType();
};
