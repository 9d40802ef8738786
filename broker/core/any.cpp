/*
 * Carries a self-describing value over the wire and converts it between classes in memory. Reading
 * takes the type code first, binds it through the mapping, has the bound type make a fresh value
 * and reads the content into that. The concrete any owns one value, and a replacement is complete
 * before the old content is released, so a failed read, copy or conversion leaves the old content
 * in place.
 */
#include "broker/core/any.h"

#include <new>

#include "broker/core/generic_parts.h"
#include "broker/core/mapping.h"
#include "broker/core/nesting_guard.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/static_type.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"

namespace {
qv::ClassMarker anyClassMarker, addressableAnyClassMarker;

} // namespace

_Nembro_TypeRef _Nembro_AnyBase::typeRef() const { return boundType().typeRef(); }

int _Nembro_AnyBase::_marshal(_Nembro_Transport_OutStream& out)
{
    _Nembro_TypeRef type = typeRef();
    if (!out.write(type)) return 0;
    return marshalValue(out);
}

int _Nembro_AnyBase::_unmarshal(_Nembro_Transport_InStream& in)
{
    // The content read below may itself be an any and come back here, so the depth follows the
    // incoming bytes. The guard is a named local because its level has to last until the content
    // is read.
    const qv::NestingGuard level;
    if (!level) return 0;
    _Nembro_TypeRef type;
    if (!in.read(type)) return 0;
    return unmarshalValue(type, in);
}

void* _Nembro_AnyBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_AnyBase::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_AnyBase*>(this) : nullptr;
}

qv::ClassId _Nembro_AnyBase::classId() { return qv::ClassIdOf(anyClassMarker); }

_Nembro_BoundType _Nembro_AddressableAny::boundType() const { return value().boundType(); }

int _Nembro_AddressableAny::marshalValue(_Nembro_Transport_OutStream& out) { return value().write(out); }

int _Nembro_AddressableAny::unmarshalValue(const _Nembro_TypeRef& typeCode, _Nembro_Transport_InStream& in)
{
    _Nembro_BoundType bound;
    _boundType().mapping()->bind(bound, typeCode, 0, nullptr);
    _Nembro_Value made;
    bound.newValue(made);
    if (made.isEmpty()) return 0;
    // With Take the any adopts the storage of made, so release belongs to the failure branch
    // alone; after a successful store it would free the live content.
    if (!made.read(in) || !setValue(made, qv::storage::Take)) {
        made.release();
        return 0;
    }
    return 1;
}

void* _Nembro_AddressableAny::_castById(qv::ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_AddressableAny*>(this);
    return _Nembro_AnyBase::_castById(id);
}

qv::ClassId _Nembro_AddressableAny::classId() { return qv::ClassIdOf(addressableAnyClassMarker); }

_QVL_Any::_QVL_Any(const _QVL_Any& other) : _Nembro_TxType(), _Nembro_AnyBase(), _Nembro_AddressableAny()
{
    other.value_.clone(value_);
}

_QVL_Any::~_QVL_Any() { value_.release(); }

int _QVL_Any::setValue(const _Nembro_Value& value, int32_t mode)
{
    // Without this test, Take would release the content and then keep a value that refers to the
    // released storage.
    if (value == value_) return 1;
    if (mode == qv::storage::Take) {
        value_.release();
        value_ = value;
        return 1;
    }
    // The copy is made first, so that a failed one leaves the content alone.
    _Nembro_Value copy;
    value.clone(copy);
    if (qv::CopyFailed(value, copy)) {
        copy.release();
        return 0;
    }
    value_.release();
    value_ = copy;
    return 1;
}

const _Nembro_TypeRef& _QVL_Any::_typeCode() const { return qv::AnyTypeCode(); }

void* _QVL_Any::_narrow(const _Nembro_BoundType& boundType)
{
    // Tested before the content, so an any that holds another any answers with itself, the outer
    // one.
    if (boundType == _staticBoundType()) return static_cast<_QVL_Any*>(this);
    const _Nembro_BoundType content = this->boundType();
    if (boundType == content) return value_.narrow(boundType);
    if (!(content.typeRef() == boundType.typeRef())) return nullptr;
    // The same type in another class: the content is assigned into a new
    // instance of that class, which replaces it.
    _Nembro_Value converted;
    boundType.newValue(converted);
    void* narrowed = converted.assign(value_) ? converted.narrow(boundType) : nullptr;
    if (!narrowed) {
        converted.release();
        return nullptr;
    }
    // Pointers into the old content end here. The returned one stays good because it refers to
    // converted, whose storage value_ takes over.
    value_.release();
    value_ = converted;
    return narrowed;
}

_Nembro_Value _QVL_Any::_clone() const
{
    _QVL_Any* copy = new (std::nothrow) _QVL_Any(*this);
    // The copy constructor cannot report a failed clone, so both contents are checked afterwards.
    if (copy && qv::CopyFailed(value_, copy->value_)) {
        delete copy;
        copy = nullptr;
    }
    return _Nembro_Value::fromObject(copy);
}

void* _QVL_Any::_castById(qv::ClassId id)
{
    // The any's own ids come first; for other ids the pointer returned belongs to the content and
    // lasts no longer than it.
    if (void* self = _Nembro_AddressableAny::_castById(id)) return self;
    return value_.castById(id);
}

const _Nembro_BoundType& _QVL_Any::_staticBoundType()
{
    static const _Nembro_BoundType bound = _QVL_Mapping::instance().bindType(qv::AnyTypeCode(), 0, &_factory);
    return bound;
}

_Nembro_Value& _QVL_Any::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return qv::NewInstance<_QVL_Any>(out, type);
}
