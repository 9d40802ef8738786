/*
 * Keeps a type description alive through its handle, compares descriptions by structure, and lets
 * the handle act as a value that can be cloned, cast and sent. Whether a handle counts is decided
 * from the description when it is made or assigned and remembered in the handle, so that it later
 * gives back just what it took. Marshalling goes through a stream wrapper made for each call,
 * which numbers the types of that one type code.
 */
#include "broker/core/type_ref.h"

#include <new>
#include <utility>
#include <vector>

#include "broker/core/bound_type.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/static_type.h"
#include "broker/core/type_code_streams.h"
#include "broker/core/value.h"

namespace {
qv::ClassMarker typeRefClassMarker;

// The description of nil references: built in static storage on first use and
// never destroyed, so that it can neither fail nor vanish before the statics
// that still refer to it at exit.
_Nembro_IDL_BaseType* nullDescription()
{
    alignas(_Nembro_IDL_SimpleType) static unsigned char storage[sizeof(_Nembro_IDL_SimpleType)];
    static _Nembro_IDL_BaseType* const description = ::new (storage) _Nembro_IDL_SimpleType(qv::tk_null, 0);
    return description;
}

using Pair = std::pair<const _Nembro_IDL_BaseType*, const _Nembro_IDL_BaseType*>;

bool descriptionsEqual(const _Nembro_IDL_BaseType* a, const _Nembro_IDL_BaseType* b, std::vector<Pair>& seen);

bool refsEqual(const _Nembro_TypeRef& a, const _Nembro_TypeRef& b, std::vector<Pair>& seen)
{
    if (&a == &b) return true;
    if (a.is_nil() || b.is_nil()) return a.is_nil() && b.is_nil();
    return descriptionsEqual(a.type(), b.type(), seen);
}

// Compares two descriptions parameter by parameter, coming back here through refsEqual for nested
// types. A pair is noted before its parameters are compared, and meeting it again counts as equal:
// for two copies of a struct S holding a sequence Q of S, the pairs (S1, S2) and (Q1, Q2) are
// noted, and the second (S1, S2) ends the descent. A real difference still makes the enclosing
// calls answer false.
bool descriptionsEqual(const _Nembro_IDL_BaseType* a, const _Nembro_IDL_BaseType* b, std::vector<Pair>& seen)
{
    if (a == b) return true;
    for (const Pair& p : seen) {
        if ((p.first == a && p.second == b) || (p.first == b && p.second == a)) return true;
    }
    seen.emplace_back(a, b);
    // Equal counts are settled first, so that index i below names a parameter of both
    // descriptions.
    if (a->kind() != b->kind() || a->paramCount() != b->paramCount()) return false;
    auto typesEqual = [&seen](const _Nembro_TypeRef& x, const _Nembro_TypeRef& y) { return refsEqual(x, y, seen); };
    for (int32_t i = 0; i < a->paramCount(); ++i) {
        if (!a->parameter(i).equals(b->parameter(i), typesEqual)) return false;
    }
    return true;
}
} // namespace

namespace {
// Whether a reference to `description` holds a count: taken from the
// description, never from the reference copied, which may be one inside a
// cycle that counts nothing.
int32_t counts(const _Nembro_IDL_BaseType* description) { return description ? description->counted() : 0; }
} // namespace

_Nembro_TypeRef::_Nembro_TypeRef(_Nembro_IDL_BaseType* description)
    : description_(description), counted_(counts(description))
{
    if (counted_) description_->retain();
}

_Nembro_TypeRef::_Nembro_TypeRef(const _Nembro_TypeRef& other)
    : _Nembro_TxType(), description_(other.description_), counted_(counts(other.description_))
{
    if (counted_) description_->retain();
}

_Nembro_TypeRef& _Nembro_TypeRef::operator=(const _Nembro_TypeRef& other)
{
    if (this == &other) return *this;
    const int32_t otherCounts = counts(other.description_);
    // Retained before the old description is released: `other` may be an uncounted reference
    // inside the cycle that this one alone holds, and releasing first would free that cycle.
    if (otherCounts) other.description_->retain();
    if (counted_) description_->release();
    description_ = other.description_;
    counted_ = otherCounts;
    return *this;
}

void _Nembro_TypeRef::stopCounting()
{
    if (!counted_) return;
    // Cleared so that the destructor, which runs when the cycle deletes its members, does not
    // release a second time.
    counted_ = 0;
    description_->release();
}

_Nembro_TypeRef::~_Nembro_TypeRef()
{
    if (counted_) description_->release();
}

// Never null, so callers can ask the result for its kind without a test; is_nil() tells a nil
// reference from one to a real description of kind 0.
_Nembro_IDL_BaseType* _Nembro_TypeRef::type() const { return description_ ? description_ : nullDescription(); }

int32_t _Nembro_TypeRef::kind() const { return description_ ? description_->kind() : qv::tk_null; }

bool operator==(const _Nembro_TypeRef& a, const _Nembro_TypeRef& b)
{
    std::vector<Pair> seen;
    return refsEqual(a, b, seen);
}

_Nembro_TypeRef* _Nembro_TypeRef::_fromValue(const _Nembro_Value& value)
{
    return static_cast<_Nembro_TypeRef*>(value.castById(classId()));
}

const _Nembro_TypeRef* _Nembro_TypeRef::_fromValueConst(const _Nembro_Value& value) { return _fromValue(value); }

const _Nembro_TypeRef& _Nembro_TypeRef::_typeCode()
{
    static const qv::StaticTypeCode<_Nembro_IDL_SimpleType> code{{qv::tk_TypeCode, 0}};
    return code.ref;
}

const _Nembro_BoundType& _Nembro_TypeRef::_staticBoundType()
{
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(_typeCode(), 0, nullptr);
    return bound;
}

qv::ClassId _Nembro_TypeRef::classId() { return qv::ClassIdOf(typeRefClassMarker); }

int _Nembro_TypeRef::_marshal(_Nembro_Transport_OutStream& out)
{
    // Nested types go back through this wrapper's write, not through _marshal, and so share its
    // scope; that is what lets an indirection count back to them.
    _Nembro_TypeRef_OutStream typeCode(out);
    return typeCode.write(*this);
}

int _Nembro_TypeRef::_unmarshal(_Nembro_Transport_InStream& in)
{
    _Nembro_TypeRef_InStream typeCode(in);
    return typeCode.read(*this);
}

const _Nembro_BoundType& _Nembro_TypeRef::_boundType() const { return _staticBoundType(); }

void* _Nembro_TypeRef::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _staticBoundType() ? this : nullptr;
}

_Nembro_Value _Nembro_TypeRef::_clone() const
{
    // The copy takes a count of its own even when this reference sits inside a cycle and holds
    // none, so the clone keeps the whole cycle alive.
    return _Nembro_Value::fromObject(new (std::nothrow) _Nembro_TypeRef(*this));
}

void* _Nembro_TypeRef::_castById(qv::ClassId id) { return id == classId() ? this : nullptr; }
