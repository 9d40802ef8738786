// The handle on an IDL type description. A reference counts the description
// only when the description is counted (made on the heap for one received type
// code); static descriptions are shared without counting. Inside a received
// recursive type, the references from one of its descriptions to another
// count nothing either; every copy of one counts again. A type reference is
// itself a value, of kind TypeCode.
#pragma once

#include <cstdint>

#include "broker/core/tx_type.h"

class _Nembro_IDL_BaseType;
namespace qv {
class TypeCycle;
} // namespace qv

class _Nembro_TypeRef : public _Nembro_TxType {
public:
    // A nil reference.
    _Nembro_TypeRef() = default;
    // A reference to `description` (null gives nil), retained when counted.
    explicit _Nembro_TypeRef(_Nembro_IDL_BaseType* description);
    _Nembro_TypeRef(const _Nembro_TypeRef& other);
    _Nembro_TypeRef& operator=(const _Nembro_TypeRef& other);
    ~_Nembro_TypeRef() override;

    // The description; for a nil reference the shared null description (an
    // uncounted simple description of kind 0 that lives as long as the process).
    _Nembro_IDL_BaseType* type() const;
    // The description's kind; 0 for a nil reference.
    int32_t kind() const;
    bool is_nil() const { return description_ == nullptr; }

    // Equality of type codes: the same description, or structurally equal ones
    // (kinds and every parameter, names and ids included); recursive types end
    // the recursion at a pair already under comparison.
    friend bool operator==(const _Nembro_TypeRef& a, const _Nembro_TypeRef& b);
    friend bool operator!=(const _Nembro_TypeRef& a, const _Nembro_TypeRef& b) { return !(a == b); }

    // The type reference a Value holds in object form, or null.
    static _Nembro_TypeRef* _fromValue(const _Nembro_Value& value);
    static const _Nembro_TypeRef* _fromValueConst(const _Nembro_Value& value);

    // The shared reference of basic kind 2 to 10, built on first use; the nil
    // reference for any other kind.
    static const _Nembro_TypeRef& forKind(int32_t kind);
    // The reference that describes type references (kind 12).
    static const _Nembro_TypeRef& _typeCode();
    // Type references bound through the core mapping with flag 0 and its
    // factory (which makes a nil reference); bound once.
    static const _Nembro_BoundType& _staticBoundType();
    // The class id of type references.
    static qv::ClassId classId();

    // The reference as one type code of its own (a scope of its own: a second
    // type code in the same message is written in full). A failed read leaves
    // the reference as it was.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    const _Nembro_BoundType& _boundType() const override;
    void* _narrow(const _Nembro_BoundType& boundType) override;
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;

private:
    friend class qv::TypeCycle;

    // Gives back the count this reference holds, keeping the description: for
    // a reference inside a cycle, which the cycle itself keeps alive.
    void stopCounting();

    _Nembro_IDL_BaseType* description_ = nullptr;
    // 1 while this reference holds a count on the description.
    int32_t counted_ = 0;
};
