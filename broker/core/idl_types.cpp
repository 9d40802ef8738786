#include "broker/core/idl_types.h"

#include <new>

#include "broker/core/value.h"

namespace {
_Nembro_ClassMarker simpleMarker, stringMarker, objrefMarker, structMarker, exceptMarker, unionMarker, enumMarker,
    sequenceMarker, arrayMarker, aliasMarker;

// The answer of the member accessors past the count.
const _Nembro_String& nilName()
{
    static const _Nembro_String name;
    return name;
}
const _Nembro_TypeRef& nilType()
{
    static const _Nembro_TypeRef type;
    return type;
}

// Element k of a member array, or `none` at or past the count.
template <class T>
const T& memberAt(const T* array, uint32_t count, uint32_t k, const T& none)
{
    return k < count && array ? array[k] : none;
}

template <class T>
T* castTo(_Nembro_IDL_BaseType* type, const _Nembro_ClassMarker& marker)
{
    return type ? static_cast<T*>(type->_castById(_Nembro_ClassIdOf(marker))) : nullptr;
}
} // namespace

#define QV_DESCRIPTION_CLASS_ID(Class, marker)                                                                      \
    void* Class::_castById(_Nembro_ClassId id) { return id == _Nembro_ClassIdOf(marker) ? this : nullptr; }      \
    Class* Class::cast(_Nembro_IDL_BaseType* type) { return castTo<Class>(type, marker); }

QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_SimpleType, simpleMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_StringType, stringMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_ObjrefType, objrefMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_StructType, structMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_ExceptType, exceptMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_UnionType, unionMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_EnumType, enumMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_SequenceType, sequenceMarker)
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_ArrayType, arrayMarker)
#undef QV_DESCRIPTION_CLASS_ID

void* _Nembro_IDL_AliasType::_castById(_Nembro_ClassId id)
{
    return id == _Nembro_ClassIdOf(aliasMarker) ? this : nullptr;
}

_Nembro_TypeParam _Nembro_TypeParam::fromLong(int32_t v)
{
    _Nembro_TypeParam p;
    p.kind_ = Long;
    p.number_ = static_cast<uint32_t>(v);
    return p;
}

_Nembro_TypeParam _Nembro_TypeParam::fromULong(uint32_t v)
{
    _Nembro_TypeParam p;
    p.kind_ = ULong;
    p.number_ = v;
    return p;
}

_Nembro_TypeParam _Nembro_TypeParam::fromOctet(uint8_t v)
{
    _Nembro_TypeParam p;
    p.kind_ = Octet;
    p.octet_ = v;
    return p;
}

_Nembro_TypeParam _Nembro_TypeParam::fromTypeRef(const _Nembro_TypeRef& t)
{
    _Nembro_TypeParam p;
    p.kind_ = TypeRef;
    p.typeRef_ = &t;
    return p;
}

_Nembro_TypeParam _Nembro_TypeParam::fromString(const _Nembro_String& s)
{
    _Nembro_TypeParam p;
    p.kind_ = String;
    p.string_ = &s;
    return p;
}

_Nembro_Value _Nembro_TypeParam::asValue()
{
    switch (kind_) {
    case Long: return _Nembro_Value::fromLong(reinterpret_cast<int32_t*>(&number_));
    case ULong: return _Nembro_Value::fromULong(&number_);
    case Octet: return _Nembro_Value::fromOctet(&octet_);
    case TypeRef: return _Nembro_Value::fromObject(const_cast<_Nembro_TypeRef*>(typeRef_));
    case String: return _Nembro_Value::fromObject(const_cast<_Nembro_String*>(string_));
    case None: break;
    }
    return {};
}

int _Nembro_IDL_BaseType::writeParams(_Nembro_Transport_OutStream& out) const
{
    for (int32_t i = 0; i < paramCount(); ++i) {
        _Nembro_TypeParam p = parameter(i);
        if (!p.asValue().write(out)) return 0;
    }
    return 1;
}

int _Nembro_IDL_BaseType::readParams(_Nembro_Transport_InStream&) { return 0; }

void* _Nembro_IDL_BaseType::_castById(_Nembro_ClassId) { return nullptr; }

void _Nembro_IDL_BaseType::retain()
{
    if (counted_) references_.fetch_add(1, std::memory_order_relaxed);
}

void _Nembro_IDL_BaseType::release()
{
    if (counted_ && references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

_Nembro_TypeParam _Nembro_IDL_StringType::parameter(int32_t index) const
{
    return index == 0 ? _Nembro_TypeParam::fromULong(bound_) : _Nembro_TypeParam::none();
}

_Nembro_TypeParam _Nembro_IDL_ObjrefType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromString(id_);
    case 1: return _Nembro_TypeParam::fromString(name_);
    default: return _Nembro_TypeParam::none();
    }
}

_Nembro_IDL_MemberListType::_Nembro_IDL_MemberListType(const _Nembro_String& id, const _Nembro_String& name,
                                                       uint32_t count, _Nembro_String* names, _Nembro_TypeRef* types,
                                                       int counted, int owns)
    : _Nembro_IDL_NamedType(id, name, counted), count_(count), names_(names), types_(types), ownsNames_(owns),
      ownsTypes_(owns)
{
}

_Nembro_IDL_MemberListType::_Nembro_IDL_MemberListType(const _Nembro_String& id, const _Nembro_String& name,
                                                       uint32_t count, _Nembro_String* names,
                                                       const _Nembro_TypeRef* const* types, int counted,
                                                       int ownsNames)
    : _Nembro_IDL_NamedType(id, name, counted), count_(count), names_(names), ownsNames_(ownsNames), ownsTypes_(1)
{
    if (count_ == 0) return;
    types_ = new (std::nothrow) _Nembro_TypeRef[count_];
    if (!types_) {
        count_ = 0;
        return;
    }
    for (uint32_t k = 0; k < count_; ++k) types_[k] = *types[k];
}

_Nembro_IDL_MemberListType::~_Nembro_IDL_MemberListType()
{
    if (ownsNames_) delete[] names_;
    if (ownsTypes_) delete[] types_;
}

// Parameters: id, name, count, then name and type of each member.
_Nembro_TypeParam _Nembro_IDL_MemberListType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromString(id_);
    case 1: return _Nembro_TypeParam::fromString(name_);
    case 2: return _Nembro_TypeParam::fromULong(count_);
    default: break;
    }
    if (index < 0) return _Nembro_TypeParam::none();
    const uint32_t k = static_cast<uint32_t>(index - 3) / 2;
    return (index - 3) % 2 == 0 ? _Nembro_TypeParam::fromString(memberName(k))
                                : _Nembro_TypeParam::fromTypeRef(memberType(k));
}

const _Nembro_String& _Nembro_IDL_MemberListType::memberName(uint32_t k) const
{
    return memberAt(names_, count_, k, nilName());
}

const _Nembro_TypeRef& _Nembro_IDL_MemberListType::memberType(uint32_t k) const
{
    return memberAt(types_, count_, k, nilType());
}

_Nembro_IDL_UnionType::_Nembro_IDL_UnionType(int counted) : _Nembro_IDL_NamedType({}, {}, counted) {}

_Nembro_IDL_UnionType::_Nembro_IDL_UnionType(const _Nembro_String& id, const _Nembro_String& name,
                                             const _Nembro_TypeRef& discriminator, int32_t defaultIndex,
                                             uint32_t count, int32_t* labels, _Nembro_String* names,
                                             _Nembro_TypeRef* types, int counted, int owns)
    : _Nembro_IDL_NamedType(id, name, counted), discriminator_(discriminator), defaultIndex_(defaultIndex),
      count_(count), names_(names), labels_(labels), types_(types), ownsNamesAndLabels_(owns), ownsTypes_(owns)
{
}

_Nembro_IDL_UnionType::~_Nembro_IDL_UnionType()
{
    if (ownsNamesAndLabels_) {
        delete[] names_;
        delete[] labels_;
    }
    if (ownsTypes_) delete[] types_;
}

// Parameters: id, name, discriminator, default index, count, then label, name
// and type of each member.
_Nembro_TypeParam _Nembro_IDL_UnionType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromString(id_);
    case 1: return _Nembro_TypeParam::fromString(name_);
    case 2: return _Nembro_TypeParam::fromTypeRef(discriminator_);
    case 3: return _Nembro_TypeParam::fromLong(defaultIndex_);
    case 4: return _Nembro_TypeParam::fromULong(count_);
    default: break;
    }
    if (index < 0) return _Nembro_TypeParam::none();
    const uint32_t k = static_cast<uint32_t>(index - 5) / 3;
    switch ((index - 5) % 3) {
    case 0: return _Nembro_TypeParam::fromLong(label(k));
    case 1: return _Nembro_TypeParam::fromString(memberName(k));
    default: return _Nembro_TypeParam::fromTypeRef(memberType(k));
    }
}

int32_t _Nembro_IDL_UnionType::label(uint32_t k) const { return memberAt(labels_, count_, k, 0); }

const _Nembro_String& _Nembro_IDL_UnionType::memberName(uint32_t k) const
{
    return memberAt(names_, count_, k, nilName());
}

const _Nembro_TypeRef& _Nembro_IDL_UnionType::memberType(uint32_t k) const
{
    return memberAt(types_, count_, k, nilType());
}

_Nembro_IDL_EnumType::~_Nembro_IDL_EnumType()
{
    if (owns_) delete[] names_;
}

_Nembro_TypeParam _Nembro_IDL_EnumType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromString(id_);
    case 1: return _Nembro_TypeParam::fromString(name_);
    case 2: return _Nembro_TypeParam::fromULong(count_);
    default: break;
    }
    if (index < 0) return _Nembro_TypeParam::none();
    return _Nembro_TypeParam::fromString(memberName(static_cast<uint32_t>(index - 3)));
}

const _Nembro_String& _Nembro_IDL_EnumType::memberName(uint32_t k) const
{
    return memberAt(names_, count_, k, nilName());
}

_Nembro_TypeParam _Nembro_IDL_ElementType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromULong(bound_);
    case 1: return _Nembro_TypeParam::fromTypeRef(element_);
    default: return _Nembro_TypeParam::none();
    }
}

_Nembro_TypeParam _Nembro_IDL_AliasType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromString(id_);
    case 1: return _Nembro_TypeParam::fromString(name_);
    case 2: return _Nembro_TypeParam::fromTypeRef(aliased_);
    default: return _Nembro_TypeParam::none();
    }
}
