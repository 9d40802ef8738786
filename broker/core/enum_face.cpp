/*
 * Answers questions about an enum from its type code and moves its value as an unsigned long.
 * Writing uses value(); reading goes straight into the view from valueRef when there is one, else
 * through setValue.
 */
#include "broker/core/enum_face.h"

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/static_type.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

namespace {
qv::ClassMarker enumClassMarker;

const _Nembro_IDL_EnumType* enumType(const _Nembro_TxType& value)
{
    // Null when the type code is no enum type, which the callers turn into nil strings or 0.
    return _Nembro_IDL_EnumType::cast(value._typeRef().type());
}
} // namespace

_Nembro_String _Nembro_EnumBase::repositoryId() const
{
    const _Nembro_IDL_EnumType* t = enumType(*this);
    return t ? t->id() : _Nembro_String();
}

_Nembro_String _Nembro_EnumBase::typeName() const
{
    const _Nembro_IDL_EnumType* t = enumType(*this);
    return t ? t->name() : _Nembro_String();
}

uint32_t _Nembro_EnumBase::enumeratorCount() const
{
    const _Nembro_IDL_EnumType* t = enumType(*this);
    return t ? t->memberCount() : 0;
}

_Nembro_String _Nembro_EnumBase::enumeratorName(uint32_t index) const
{
    const _Nembro_IDL_EnumType* t = enumType(*this);
    return t ? t->memberName(index) : _Nembro_String();
}

// Ends the chain of _narrow calls: derived classes test their own bound type first.
void* _Nembro_EnumBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_EnumBase::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_EnumBase*>(this) : nullptr;
}

qv::ClassId _Nembro_EnumBase::classId() { return qv::ClassIdOf(enumClassMarker); }

_Nembro_Value _Nembro_AddressableEnum::valueRef() { return {}; }

int _Nembro_AddressableEnum::_marshal(_Nembro_Transport_OutStream& out) { return out.write_ulong(value()); }

int _Nembro_AddressableEnum::_unmarshal(_Nembro_Transport_InStream& in)
{
    const _Nembro_Value view = valueRef();
    // Reading through the view fills the stored number directly, so setValue is not called and
    // cannot refuse it.
    if (!view.isEmpty()) return view.read(in);
    uint32_t v = 0;
    if (!in.read_ulong(&v)) return 0;
    // A refusal fails the read although the number has already been taken from the stream.
    return setValue(v);
}

void* _Nembro_AddressableEnum::_narrow(const _Nembro_BoundType& boundType)
{
    // With virtual bases the face may lie at another address than the full object, so the pointer
    // is converted before it becomes void*.
    return boundType == _addressableBoundType() ? static_cast<_Nembro_AddressableEnum*>(this) : nullptr;
}

const _Nembro_BoundType& _Nembro_AddressableEnum::_addressableBoundType()
{
    static const qv::StaticTypeCode<_Nembro_IDL_EnumType> code{
        {"Nembro:Nembro/AddressableEnum:1.0", "Nembro::AddressableEnum", 0, nullptr, 0, 0}};
    // Needs code.ref, so it follows the type code. No factory is given, as the class has pure
    // virtual methods and cannot be instantiated.
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(code.ref, 0, nullptr);
    return bound;
}
