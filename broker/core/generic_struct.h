// A struct known only by its type code (the generic members over the struct
// face).
#pragma once

#include "broker/core/bound_type.h"
#include "broker/core/generic_members.h"
#include "broker/core/idl_types.h"
#include "broker/core/struct_face.h"

class _Nembro_GenericStruct
    : public qv::GenericMembers<_Nembro_GenericStruct, _Nembro_AddressableStruct, _Nembro_IDL_StructType> {
public:
    explicit _Nembro_GenericStruct(const _Nembro_BoundType& type) : GenericMembers(type) {}

    static qv::ClassId classId();
};
