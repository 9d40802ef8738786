// The kit every generated record is made from: a record is one table of its
// members in wire order, and from that table come its storage, its accessors
// under the IDL names, member access by index, the member names and types of
// its type code, and its copies. Nothing of a record is written out by hand
// but the table and, for a record that travels in sequences, the chunk they
// grow by.
//
//     #define RANGE_VALUE_MEMBERS(M) M(qv::Long, minimum) M(qv::Long, maximum)
//     class RangeValue : public qv::Record<RangeValue> {
//         QVL_RECORD(RangeValue, RANGE_VALUE_MEMBERS)
//     };
//
// Numbers and booleans start at zero, so that no member travels with what
// the heap held. An owned member (string, sequence, array, nested record) is
// made with the record; one that could not be allocated stays null, and the
// record then fails to marshal rather than send nothing for it.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "broker/core/idl_types.h"
#include "broker/core/ms_seq.h"
#include "broker/core/nembro_string.h"
#include "broker/core/static_type.h"
#include "broker/core/struct_face.h"
#include "broker/core/type_kind.h"
#include "broker/core/type_ref.h"
#include "broker/core/value.h"

namespace qv {

// A number or boolean member held as T, seen by the broker as a basic value
// of `Kind` through the Value's setter `View`. A boolean is a whole 32-bit
// word: it travels as 1 for any non-zero word, and a received octet is kept
// as it came.
template <class T, int32_t Kind, _Nembro_Value& (_Nembro_Value::*View)(T*)>
struct Number {
    using Storage = T;
    using Get = T;
    using Ref = T&;
    using Arg = T;

    static const _Nembro_TypeRef& typeCode() { return _Nembro_TypeRef::forKind(Kind); }
    static T get(const Storage& s) { return s; }
    static T& ref(Storage& s) { return s; }
    static void set(Storage& s, T value) { s = value; }
    static bool present(const Storage&) { return true; }
    static _Nembro_Value view(Storage& s) { return (_Nembro_Value().*View)(&s); }
    // A basic value of exactly this kind is copied in; with take 1 its
    // storage is freed. 0, with both unchanged, for any other value.
    static int store(Storage& s, const _Nembro_Value& value, int32_t take)
    {
        const T* given = static_cast<const T*>(value.getBasicConst(Kind));
        if (given == nullptr) return 0;
        s = *given;
        if (take == 1) _Nembro_Value(value).release();
        return 1;
    }
};

using Long = Number<int32_t, qv::tk_long, &_Nembro_Value::setLong>;
using ULong = Number<uint32_t, qv::tk_ulong, &_Nembro_Value::setULong>;
using UShort = Number<uint16_t, qv::tk_ushort, &_Nembro_Value::setUShort>;
using Octet = Number<uint8_t, qv::tk_octet, &_Nembro_Value::setOctet>;
using Boolean = Number<int32_t, qv::tk_boolean, &_Nembro_Value::setBoolean>;

// The heap object of an owned member, which the record alone owns; null only
// when it could not be allocated. A copy is deep and, like a replacement,
// is made before the old object goes, so that handing a record its own
// member (or itself) is safe.
template <class T>
class OwnedPtr {
public:
    OwnedPtr() : object_(new (std::nothrow) T) {}
    OwnedPtr(const OwnedPtr& other) : object_(copyOf(other.object_)) {}
    OwnedPtr& operator=(const OwnedPtr& other)
    {
        if (this != &other) replace(copyOf(other.object_));
        return *this;
    }
    ~OwnedPtr() { delete object_; }

    T* get() const { return object_; }
    // Puts `fresh` (null allowed) in place of the held object.
    void replace(T* fresh)
    {
        T* old = object_;
        object_ = fresh;
        if (old != fresh) delete old;
    }
    // A new copy of `source`; null for null or without memory.
    static T* copyOf(const T* source) { return source ? new (std::nothrow) T(*source) : nullptr; }

private:
    T* object_;
};

// A member held as an owned T: a generated record, sequence or array, or the
// broker's string. Its reference accessor gives the object itself (which
// must be present), its copy getter a copy, its setter replaces it with a
// copy of the argument (null, and so unmarshallable, without memory).
template <class T>
struct Owned {
    using Storage = OwnedPtr<T>;
    using Get = T;
    using Ref = T&;
    using Arg = const T&;

    static const _Nembro_TypeRef& typeCode() { return T::_typeCode(); }
    static T get(const Storage& s) { return s.get() ? T(*s.get()) : T(); }
    static T& ref(Storage& s) { return *s.get(); }
    static void set(Storage& s, const T& value) { s.replace(Storage::copyOf(&value)); }
    static bool present(const Storage& s) { return s.get() != nullptr; }
    // Empty when the object is missing, which the struct face reports as a
    // member that cannot be written or read in place.
    static _Nembro_Value view(Storage& s) { return s.get() ? _Nembro_Value::fromObject(s.get()) : _Nembro_Value(); }
    // An object of T is adopted with take 1 and copied otherwise. 0, with
    // both unchanged, for another value or when the copy cannot be made.
    static int store(Storage& s, const _Nembro_Value& value, int32_t take)
    {
        T* given = narrowed(value);
        if (given == nullptr) return 0;
        if (take == 1) {
            s.replace(given);
            return 1;
        }
        T* copy = Storage::copyOf(given);
        if (copy == nullptr) return 0;
        s.replace(copy);
        return 1;
    }

private:
    static T* narrowed(const _Nembro_Value& value)
    {
        if constexpr (std::is_same_v<T, _Nembro_String>) return _Nembro_String::_narrowValue(value);
        else return static_cast<T*>(value.narrow(T::_staticBoundType()));
    }
};

using String = Owned<_Nembro_String>;

// One row of a record's member table, reaching the member of a record by
// index as the struct face does.
template <class R>
struct MemberSlot {
    const char* name;
    const _Nembro_TypeRef& (*typeCode)();
    _Nembro_Value (*view)(R&);
    int (*store)(R&, const _Nembro_Value&, int32_t);
    bool (*present)(const R&);
};

template <class R, class Kind, typename Kind::Storage R::*Field>
constexpr MemberSlot<R> slot(const char* name)
{
    return {name, &Kind::typeCode, [](R& r) { return Kind::view(r.*Field); },
            [](R& r, const _Nembro_Value& v, int32_t take) { return Kind::store(r.*Field, v, take); },
            [](const R& r) { return Kind::present(r.*Field); }};
}

// The member names and types of a record's type code, built from its table;
// they outlive the description made from them, which is destroyed first.
template <class R>
struct MemberList {
    _Nembro_String names[R::kMemberCount];
    const _Nembro_TypeRef* types[R::kMemberCount];

    MemberList()
    {
        for (uint32_t i = 0; i < R::kMemberCount; ++i) {
            names[i] = _Nembro_String(R::_slots()[i].name);
            types[i] = &R::_slots()[i].typeCode();
        }
    }
};

template <class R>
struct RecordTypeCode : MemberList<R> {
    StaticTypeCode<_Nembro_IDL_StructType> code{
        {_Nembro_String(R::kRepositoryId), _Nembro_String(R::kTypeName), R::kMemberCount, this->names,
         static_cast<const _Nembro_TypeRef* const*>(this->types), 0, 0}};
};

// What every record shares: member access by index through its table, its
// type code, bound type and factory, narrowing and cloning.
template <class R>
class Record : public _Nembro_AddressableStruct {
public:
    // Member `index` from a broker value: 1 set, 0 refused (past the members,
    // a value of another kind or type, no memory for the copy) with nothing
    // changed or freed.
    int setMember(uint32_t index, const _Nembro_Value& value, int32_t take) override
    {
        return index < R::kMemberCount ? R::_slots()[index].store(self(), value, take) : 0;
    }
    _Nembro_Value getMember(uint32_t index) const override { return const_cast<Record*>(this)->memberRef(index); }
    // A view into the record that owns nothing; empty past the members and
    // for an owned member that is missing.
    _Nembro_Value memberRef(uint32_t index) override
    {
        return index < R::kMemberCount ? R::_slots()[index].view(self()) : _Nembro_Value();
    }

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    // The record for its own bound type, else the addressable struct's answer.
    void* _narrow(const _Nembro_BoundType& boundType) override
    {
        if (boundType == _staticBoundType()) return static_cast<R*>(this);
        return _Nembro_AddressableStruct::_narrow(boundType);
    }
    // A deep copy; a null object when it, or one of its members, could not be
    // made.
    _Nembro_Value _clone() const override { return CloneWhole(static_cast<const R&>(*this)); }

    // Every owned member is present.
    bool _complete() const
    {
        for (uint32_t i = 0; i < R::kMemberCount; ++i)
            if (!R::_slots()[i].present(static_cast<const R&>(*this))) return false;
        return true;
    }

    // Struct type of the record's repository id, name and members; built once.
    static const _Nembro_TypeRef& _typeCode()
    {
        static const RecordTypeCode<R> statics;
        return statics.code.ref;
    }
    // Bound through the QVL mapping with flag 1 and _factory; bound once.
    static const _Nembro_BoundType& _staticBoundType() { return StaticBoundType<R>(); }
    // A new default record in `out` (a null object without memory).
    static constexpr auto _factory = &NewInstance<R>;

protected:
    Record() = default;
    Record(const Record&)
        : _Nembro_TxType(), MemberListBase(), _Nembro_StructBase(), AddressableMembers(), _Nembro_AddressableStruct()
    {
    }
    Record& operator=(const Record&) { return *this; }

private:
    R& self() { return static_cast<R&>(*this); }
};

} // namespace qv

// A record that names `kSequenceChunk`, the fewest of it that a chunk of a
// sequence of it holds, grows its sequences in the protocol's steps rather
// than in steps of its size here.
template <class R>
    requires requires { R::kSequenceChunk; }
inline constexpr uint32_t MS_SeqMinimumChunk<R> = R::kSequenceChunk;

// The members of a record from its table `MEMBERS(M)`, each row
// `M(kind, name)` in wire order: the accessors under the IDL names (value
// getter, reference accessor and setter; for owned members a copy getter in
// place of the value getter), the member table, the repository id
// "IDL:<name>:1.0" and the storage. Copy construction and assignment are the
// members' own.
#define QVL_RECORD_ACCESSORS(Kind, name)                                                                    \
    Kind::Get name() const { return Kind::get(name##_); }                                                    \
    Kind::Ref name() { return Kind::ref(name##_); }                                                          \
    void name(Kind::Arg value) { Kind::set(name##_, value); }
#define QVL_RECORD_COUNT(Kind, name) +1
#define QVL_RECORD_SLOT(Kind, name) qv::slot<QvlSelf, Kind, &QvlSelf::name##_>(#name),
#define QVL_RECORD_FIELD(Kind, name) Kind::Storage name##_{};

#define QVL_RECORD(Self, MEMBERS)                                                                           \
public:                                                                                                     \
    MEMBERS(QVL_RECORD_ACCESSORS)                                                                           \
    static constexpr const char* kRepositoryId = "IDL:" #Self ":1.0";                                      \
    static constexpr const char* kTypeName = #Self;                                                         \
    static constexpr uint32_t kMemberCount = 0 MEMBERS(QVL_RECORD_COUNT);                                   \
    static const qv::MemberSlot<Self>* _slots()                                                            \
    {                                                                                                       \
        static const qv::MemberSlot<Self> table[] = {MEMBERS(QVL_RECORD_SLOT)};                            \
        return table;                                                                                       \
    }                                                                                                       \
                                                                                                            \
private:                                                                                                    \
    using QvlSelf = Self;                                                                                   \
    MEMBERS(QVL_RECORD_FIELD)
