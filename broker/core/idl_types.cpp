/*
 * Implements the type descriptions: reading one from the wire, answering its numbered parameters,
 * writing it, and counting its references. The shared writeParams walks parameter(0) onwards, so
 * the order in each parameter() is the wire order and must match that class's readParams; the
 * union writes itself because its labels change form on the wire. Descriptions with member lists
 * read a count, have MemberRoom judge it, then grow parallel arrays through growMembers as members
 * arrive. Accessors past the count fall back to shared nil objects. Counting goes either to the
 * description itself or to the cycle it belongs to.
 */
#include "broker/core/idl_types.h"

#include <algorithm>
#include <new>

#include "broker/core/core_limits.h"
#include "broker/core/discriminator_io.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/type_cycle.h"
#include "broker/core/value.h"

namespace {
// One marker per concrete description class. _castById compares ids drawn from these, so two
// classes sharing a marker would pass each other's cast and be reached through the wrong type.
qv::ClassMarker simpleMarker, stringMarker, objrefMarker, structMarker, exceptMarker, unionMarker, enumMarker,
    sequenceMarker, arrayMarker, aliasMarker;

// The answer of the member accessors past the count.
const _Nembro_String& nilName()
{
    // Static because callers keep a reference, and a parameter built from it keeps a pointer,
    // after this function has returned.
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
    // The null test covers a description whose count is set but whose array was passed as null.
    return k < count && array ? array[k] : none;
}

// How a received member count is met: refused when the stream vouches for
// fewer octets than members, else room is made all at once when it vouches,
// or in doubling steps as the members arrive when it cannot say.
class MemberRoom {
public:
    // Relies on each member taking at least one octet: a count of 1000 with 200 octets left cannot
    // be honest and is refused before anything is allocated. When the stream cannot tell what is
    // left, the count passes here and next() limits what it can cost.
    MemberRoom(const _Nembro_Transport_InStream& in, uint32_t count) : count_(count)
    {
        uint32_t left = 0;
        known_ = in.octets_left(&left);
        fits_ = !known_ || count <= left;
    }
    bool fits() const { return fits_; }
    // The room to make once `have` members are in place.
    uint32_t next(uint32_t have) const
    {
        if (known_) return count_;
        // Widened to size_t so that doubling is not cut to 32 bits where size_t is wider. Were the
        // step 16 and the count 40, the rooms would be 16, 32 and 40; the cap makes the last room
        // equal the count exactly.
        const size_t doubled = std::max<size_t>(kTypeCodeMemberStep, size_t{have} * 2);
        return static_cast<uint32_t>(std::min<size_t>(doubled, count_));
    }

private:
    uint32_t count_;
    bool known_ = false;
    bool fits_ = false;
};

// Replaces `array` (holding `used` elements) by one of `room` elements that
// keeps them; false, leaving it, without memory.
template <class T>
bool regrow(T*& array, uint32_t used, uint32_t room)
{
    // The trailing parentheses value-initialise the elements, so labels not yet read are 0 instead
    // of indeterminate. The old array is deleted only after the copy, which is why a failed
    // allocation leaves the caller's array usable.
    T* grown = new (std::nothrow) T[room]();
    if (!grown) return false;
    std::copy(array, array + std::min(used, room), grown);
    delete[] array;
    array = grown;
    return true;
}

// Drops an array that may not be the description's own.
template <class T>
void dropArray(T*& array, int owned)
{
    // An array that is not owned is merely forgotten; its owner still has to free it. The pointer
    // is nulled either way, so a later regrow starts from nothing.
    if (owned) delete[] array;
    array = nullptr;
}

// Null for a null type or for a description of another class. The static_cast from void* is exact
// because _castById hands out `this` as the very class T that the marker belongs to.
template <class T>
T* castTo(_Nembro_IDL_BaseType* type, const qv::ClassMarker& marker)
{
    return type ? static_cast<T*>(type->_castById(qv::ClassIdOf(marker))) : nullptr;
}
} // namespace

// Defines both halves of the checked cast from one marker, so they cannot disagree. The match is
// on the concrete class alone: a struct description does not answer to the exception marker,
// though both share a base.
#define QV_DESCRIPTION_CLASS_ID(Class, marker)                                                                      \
    void* Class::_castById(qv::ClassId id) { return id == qv::ClassIdOf(marker) ? this : nullptr; }      \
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
QV_DESCRIPTION_CLASS_ID(_Nembro_IDL_AliasType, aliasMarker)
#undef QV_DESCRIPTION_CLASS_ID

_Nembro_TypeParam _Nembro_TypeParam::fromLong(int32_t v)
{
    _Nembro_TypeParam p;
    p.kind_ = Long;
    // The bits are kept as unsigned and viewed as signed again in asValue: -1 is held as
    // 4294967295 and comes back as -1. The kind tells the two readings apart.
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
    // Keeps only the address, so the reference passed must belong to the description or be one of
    // the static nils, never a temporary.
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
    // Numbers are passed by address, so the Value points into this parameter. The const_casts are
    // there because Value takes non-const pointers; whoever receives the Value must not change the
    // description through it.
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
        // Held in a named local because the Value made from it points at the number inside p,
        // which has to live until the write is done.
        _Nembro_TypeParam p = parameter(i);
        if (!p.asValue().write(out)) return 0;
    }
    return 1;
}

// The fallback for a class that defines no cast of its own: it matches no id.
void* _Nembro_IDL_BaseType::_castById(qv::ClassId) { return nullptr; }

void _Nembro_IDL_BaseType::forgetTypes()
{
    // Assigning an empty reference lets go of the one held. Only what visitTypes reaches is
    // cleared, so a class that holds a type reference must override visitTypes for this to work on
    // it.
    struct Forget : qv::TypeRefVisitor {
        void visit(_Nembro_TypeRef& type) override { type = _Nembro_TypeRef(); }
    } forget;
    visitTypes(forget);
}

void _Nembro_IDL_BaseType::retain()
{
    if (!counted_) return;
    if (cycle_) {
        // Members of a cycle leave their own count untouched; the cycle's single count stands for
        // all of them.
        cycle_->retain();
        return;
    }
    references_.fetch_add(1, std::memory_order_relaxed);
}

void _Nembro_IDL_BaseType::release()
{
    if (!counted_) return;
    if (cycle_) {
        // Ending the cycle's last count may delete this description as well, so nothing of it is
        // touched after the call.
        cycle_->release();
        return;
    }
    // fetch_sub gives the value before the decrement, so 1 means this was the last count.
    // Acquire-release ordering makes what other threads wrote before their own release visible to
    // the thread that deletes.
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t _Nembro_IDL_BaseType::references() const
{
    return cycle_ ? cycle_->references() : references_.load(std::memory_order_relaxed);
}

_Nembro_TypeParam _Nembro_IDL_StringType::parameter(int32_t index) const
{
    return index == 0 ? _Nembro_TypeParam::fromULong(bound_) : _Nembro_TypeParam::none();
}

int _Nembro_IDL_StringType::readParams(_Nembro_Transport_InStream& in) { return in.read_ulong(&bound_); }

int _Nembro_IDL_ObjrefType::readParams(_Nembro_Transport_InStream& in) { return in.read(id_) && in.read(name_); }

_Nembro_TypeParam _Nembro_IDL_ObjrefType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromString(id_);
    case 1: return _Nembro_TypeParam::fromString(name_);
    default: return _Nembro_TypeParam::none();
    }
}

_Nembro_String _Nembro_IDL_ObjrefType::repositoryIdOf(const _Nembro_TypeRef& type)
{
    // The cast accepts a null description, so an empty type reference also ends in the nil string.
    const _Nembro_IDL_ObjrefType* objref = cast(type.type());
    return objref != nullptr ? objref->id() : _Nembro_String();
}

// Owned arrays must come from new[], since the destructor and readParams free them with delete[].
qv::IDL_MemberListType::IDL_MemberListType(const _Nembro_String& id, const _Nembro_String& name,
                                                       uint32_t count, _Nembro_String* names, _Nembro_TypeRef* types,
                                                       int counted, int owns)
    : qv::IDL_NamedType(id, name, counted), count_(count), names_(names), types_(types), ownsNames_(owns),
      ownsTypes_(owns)
{
}

qv::IDL_MemberListType::IDL_MemberListType(const _Nembro_String& id, const _Nembro_String& name,
                                                       uint32_t count, _Nembro_String* names,
                                                       const _Nembro_TypeRef* const* types, int counted,
                                                       int ownsNames)
    : qv::IDL_NamedType(id, name, counted), count_(count), names_(names), ownsNames_(ownsNames), ownsTypes_(1)
{
    // An empty list keeps types_ null, and `types` is not looked at. Otherwise each of its `count`
    // pointers is dereferenced below and must not be null.
    if (count_ == 0) return;
    types_ = new (std::nothrow) _Nembro_TypeRef[count_];
    if (!types_) {
        // Zeroing the count keeps memberName and memberType off the missing array. The names array
        // is still freed by the destructor if it is owned.
        count_ = 0;
        return;
    }
    for (uint32_t k = 0; k < count_; ++k) types_[k] = *types[k];
}

qv::IDL_MemberListType::~IDL_MemberListType()
{
    if (ownsNames_) delete[] names_;
    if (ownsTypes_) delete[] types_;
}

// Parameters: id, name, count, then name and type of each member.
_Nembro_TypeParam qv::IDL_MemberListType::parameter(int32_t index) const
{
    switch (index) {
    case 0: return _Nembro_TypeParam::fromString(id_);
    case 1: return _Nembro_TypeParam::fromString(name_);
    case 2: return _Nembro_TypeParam::fromULong(count_);
    default: break;
    }
    // Without this test, index -1 would go on to the member pattern and yield a nil string
    // parameter instead of none.
    if (index < 0) return _Nembro_TypeParam::none();
    // Members take two indices each, from 3 on: index 3 is the name of member 0, 4 its type, and
    // index 6 gives k = 1 with remainder 1, the type of member 1. Past the count the pattern goes
    // on with nil names and types.
    const uint32_t k = static_cast<uint32_t>(index - 3) / 2;
    return (index - 3) % 2 == 0 ? _Nembro_TypeParam::fromString(memberName(k))
                                : _Nembro_TypeParam::fromTypeRef(memberType(k));
}

bool qv::IDL_MemberListType::growMembers(uint32_t room)
{
    // If the second array cannot grow, the first is already larger, but count_ still holds the old
    // room, which is valid for both.
    if (!regrow(names_, count_, room) || !regrow(types_, count_, room)) return false;
    count_ = room;
    return true;
}

int qv::IDL_MemberListType::readParams(_Nembro_Transport_InStream& in)
{
    uint32_t count = 0;
    if (!in.read(id_) || !in.read(name_) || !in.read_ulong(&count)) return 0;
    const MemberRoom room(in, count);
    // Refused before the old arrays are dropped, so a bad count leaves the members as they were,
    // though id and name have been replaced.
    if (!room.fits()) return 0;
    dropArray(names_, ownsNames_);
    dropArray(types_, ownsTypes_);
    count_ = 0;
    // Set while both arrays are null, so that whatever growMembers allocates is freed by the
    // destructor, even when the read stops halfway.
    ownsNames_ = ownsTypes_ = 1;
    for (uint32_t k = 0; k < count; ++k) {
        // While reading, count_ is the room made and may run ahead of k; the elements in between
        // are empty. Room is added only when k reaches it, and the last step brings count_ to
        // exactly `count`. After a failure count_ may therefore exceed the members really read.
        if (k == count_ && !growMembers(room.next(k))) return 0;
        if (!in.read(names_[k]) || !in.read(types_[k])) return 0;
    }
    return 1;
}

void qv::IDL_MemberListType::visitTypes(qv::TypeRefVisitor& visitor)
{
    // References in a borrowed array belong to its owner and must not be cleared through this
    // description.
    if (!ownsTypes_) return;
    for (uint32_t k = 0; k < count_; ++k) visitor.visit(types_[k]);
}

const _Nembro_String& qv::IDL_MemberListType::memberName(uint32_t k) const
{
    return memberAt(names_, count_, k, nilName());
}

const _Nembro_TypeRef& qv::IDL_MemberListType::memberType(uint32_t k) const
{
    return memberAt(types_, count_, k, nilType());
}

_Nembro_IDL_UnionType::_Nembro_IDL_UnionType(int counted) : qv::IDL_NamedType({}, {}, counted) {}

_Nembro_IDL_UnionType::_Nembro_IDL_UnionType(const _Nembro_String& id, const _Nembro_String& name,
                                             const _Nembro_TypeRef& discriminator, int32_t defaultIndex,
                                             uint32_t count, int32_t* labels, _Nembro_String* names,
                                             _Nembro_TypeRef* types, int counted, int owns)
    : qv::IDL_NamedType(id, name, counted), discriminator_(discriminator), defaultIndex_(defaultIndex),
      count_(count), names_(names), labels_(labels), types_(types), ownsNamesAndLabels_(owns), ownsTypes_(owns)
{
}

_Nembro_IDL_UnionType::~_Nembro_IDL_UnionType()
{
    // Names and labels share one flag and types have their own, matching how readParams drops
    // them.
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
    // Members take three indices each, from 5 on: index 10 gives k = 1 with remainder 2, the type
    // of member 1.
    const uint32_t k = static_cast<uint32_t>(index - 5) / 3;
    switch ((index - 5) % 3) {
    case 0: return _Nembro_TypeParam::fromLong(label(k));
    case 1: return _Nembro_TypeParam::fromString(memberName(k));
    default: return _Nembro_TypeParam::fromTypeRef(memberType(k));
    }
}

int _Nembro_IDL_UnionType::writeParams(_Nembro_Transport_OutStream& out) const
{
    // The stream's write takes non-const references, hence the casts here and below.
    auto& self = const_cast<_Nembro_IDL_UnionType&>(*this);
    if (!out.write(self.id_) || !out.write(self.name_) || !out.write(self.discriminator_)) return 0;
    if (!out.write_long(defaultIndex_) || !out.write_ulong(count_)) return 0;
    const int32_t labelKind = discriminator_.kind();
    for (uint32_t k = 0; k < count_; ++k) {
        // parameter() reports a label as a plain long, whereas the wire carries it in the
        // discriminator's kind. That is the reason the shared writeParams is not used.
        if (!qv::WriteDiscriminator(out, labelKind, label(k))) return 0;
        if (!out.write(const_cast<_Nembro_String&>(memberName(k)))) return 0;
        if (!out.write(const_cast<_Nembro_TypeRef&>(memberType(k)))) return 0;
    }
    return 1;
}

bool _Nembro_IDL_UnionType::growMembers(uint32_t room)
{
    // count_ moves only after all three arrays have grown, so it never exceeds the room of any of
    // them.
    if (!regrow(names_, count_, room) || !regrow(labels_, count_, room) || !regrow(types_, count_, room)) return false;
    count_ = room;
    return true;
}

int _Nembro_IDL_UnionType::readParams(_Nembro_Transport_InStream& in)
{
    uint32_t count = 0;
    if (!in.read(id_) || !in.read(name_) || !in.read(discriminator_)) return 0;
    if (!in.read_long(&defaultIndex_) || !in.read_ulong(&count)) return 0;
    const MemberRoom room(in, count);
    if (!room.fits()) return 0;
    dropArray(names_, ownsNamesAndLabels_);
    dropArray(labels_, ownsNamesAndLabels_);
    dropArray(types_, ownsTypes_);
    count_ = 0;
    ownsNamesAndLabels_ = ownsTypes_ = 1;
    // Taken after the discriminator has been read, since its kind decides how many octets each
    // label occupies and how they are read.
    const int32_t labelKind = discriminator_.kind();
    for (uint32_t k = 0; k < count; ++k) {
        if (k == count_ && !growMembers(room.next(k))) return 0;
        if (!qv::ReadDiscriminator(in, labelKind, &labels_[k])) return 0;
        if (!in.read(names_[k]) || !in.read(types_[k])) return 0;
    }
    return 1;
}

void _Nembro_IDL_UnionType::visitTypes(qv::TypeRefVisitor& visitor)
{
    // The discriminator is a direct field and so always owned, which is why it is visited before
    // the ownership test on the member array.
    visitor.visit(discriminator_);
    if (!ownsTypes_) return;
    for (uint32_t k = 0; k < count_; ++k) visitor.visit(types_[k]);
}

// Returned by value: past the count, memberAt refers to the temporary 0, which is gone once this
// statement ends.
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
    // One index per enumerator, from 3 on: index 5 is the name of enumerator 2.
    return _Nembro_TypeParam::fromString(memberName(static_cast<uint32_t>(index - 3)));
}

bool _Nembro_IDL_EnumType::growMembers(uint32_t room)
{
    if (!regrow(names_, count_, room)) return false;
    count_ = room;
    return true;
}

int _Nembro_IDL_EnumType::readParams(_Nembro_Transport_InStream& in)
{
    uint32_t count = 0;
    if (!in.read(id_) || !in.read(name_) || !in.read_ulong(&count)) return 0;
    const MemberRoom room(in, count);
    if (!room.fits()) return 0;
    dropArray(names_, owns_);
    count_ = 0;
    owns_ = 1;
    for (uint32_t k = 0; k < count; ++k) {
        // The same scheme as for struct members, with a single array to grow: count_ is the room
        // made so far and ends at `count`.
        if (k == count_ && !growMembers(room.next(k))) return 0;
        if (!in.read(names_[k])) return 0;
    }
    return 1;
}

const _Nembro_String& _Nembro_IDL_EnumType::memberName(uint32_t k) const
{
    return memberAt(names_, count_, k, nilName());
}

_Nembro_TypeParam qv::IDL_ElementType::parameter(int32_t index) const
{
    // Bound first, then element, the reverse of the constructor's argument order. readParams
    // follows this order, and swapping it on one side alone would break the exchange.
    switch (index) {
    case 0: return _Nembro_TypeParam::fromULong(bound_);
    case 1: return _Nembro_TypeParam::fromTypeRef(element_);
    default: return _Nembro_TypeParam::none();
    }
}

int qv::IDL_ElementType::readParams(_Nembro_Transport_InStream& in)
{
    return in.read_ulong(&bound_) && in.read(element_);
}

int _Nembro_IDL_AliasType::readParams(_Nembro_Transport_InStream& in)
{
    // Read in the order parameter() lists them; the first failure stops the chain and leaves the
    // later fields as they were.
    return in.read(id_) && in.read(name_) && in.read(aliased_);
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
