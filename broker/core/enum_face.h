// The enum face and its addressable class. An enum travels as an unsigned
// 32-bit number that is compared with the enumerator count on neither side,
// so a value a newer peer knows passes through unchanged.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/tx_type.h"
#include "broker/core/value.h"

class _Nembro_EnumBase : public virtual _Nembro_TxType {
public:
    // The questions of the value's own type code; nil strings and 0 when it is
    // no enum type, a nil name at or past the count.
    virtual _Nembro_String repositoryId() const;
    virtual _Nembro_String typeName() const;
    virtual uint32_t enumeratorCount() const;
    virtual _Nembro_String enumeratorName(uint32_t index) const;

    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The enum face for its class id.
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
};

class _Nembro_AddressableEnum : public virtual _Nembro_EnumBase {
public:
    // Stores `value`; 1 stored, 0 refused.
    virtual int setValue(uint32_t value) = 0;
    virtual uint32_t value() const = 0;
    // A writable view of the stored number; empty when there is none to write
    // into (the base answers empty).
    virtual _Nembro_Value valueRef();

    // write_ulong of the value.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    // Into valueRef in place, or read_ulong handed to setValue.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    // This value for the addressable-enum bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // An enum type "Nembro::AddressableEnum" without enumerators bound through
    // the core mapping with flag 0; built once.
    static const _Nembro_BoundType& _addressableBoundType();
};
