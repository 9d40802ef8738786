/*
 * Moves, compares, copies and frees one value held as a form tag, a bound type and an untyped
 * pointer. Operations look at the form first: an object's work is forwarded to the object or the
 * stream, while a basic number goes through a table of size, writer and reader chosen by its kind.
 * Clearing changes only the form, so the type and pointer fields can be stale and mean something
 * only after the form was checked. Storage made by newBasic or clone comes from qvOSMalloc and
 * goes back through release.
 */
#include "broker/core/value.h"

#include <cstring>
#include <iterator>

#include "broker/core/bound_type.h"
#include "broker/core/mapping.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/type_kind.h"
#include "broker/transport/cdr/conversion_stream.h"
#include "broker/transport/os/os_memory.h"

namespace {
// How each basic kind is stored and moved, indexed by kind - 2.
struct BasicKindOps {
    // Octets of the number in memory, which can differ from the wire: a boolean takes 4 here,
    // while the CDR stream sends it as one octet.
    uint32_t size;
    int (*write)(_Nembro_Transport_OutStream& out, const void* p);
    int (*read)(_Nembro_Transport_InStream& in, void* p);
};

// The stream methods are template arguments, so the lambdas capture nothing and convert to plain
// function pointers. The casts from void are unchecked: T must be the type the storage really has.
template <class T, int (_Nembro_Transport_OutStream::*W)(T), int (_Nembro_Transport_InStream::*R)(T*)>
constexpr BasicKindOps ops()
{
    return {sizeof(T),
            [](_Nembro_Transport_OutStream& out, const void* p) { return (out.*W)(*static_cast<const T*>(p)); },
            [](_Nembro_Transport_InStream& in, void* p) { return (in.*R)(static_cast<T*>(p)); }};
}

using Out = _Nembro_Transport_OutStream;
using In = _Nembro_Transport_InStream;
constexpr BasicKindOps kBasicKinds[] = {
    ops<int16_t, &Out::write_short, &In::read_short>(),       // 2 short
    ops<int32_t, &Out::write_long, &In::read_long>(),         // 3 long
    ops<uint16_t, &Out::write_ushort, &In::read_ushort>(),    // 4 ushort
    ops<uint32_t, &Out::write_ulong, &In::read_ulong>(),      // 5 ulong
    ops<float, &Out::write_float, &In::read_float>(),         // 6 float
    ops<double, &Out::write_double, &In::read_double>(),      // 7 double
    ops<int32_t, &Out::write_boolean, &In::read_boolean>(),   // 8 boolean, a whole word
    ops<char, &Out::write_char, &In::read_char>(),            // 9 char
    ops<uint8_t, &Out::write_octet, &In::read_octet>(),       // 10 octet
};
// Kinds 2 to 10 need 10 - 2 + 1 = 9 rows. The check catches a missing row but not two rows in the
// wrong order.
static_assert(std::size(kBasicKinds) == qv::tk_octet - qv::tk_short + 1);

// Kind 5 gives row 3, the ulong row. Other kinds give null, which callers must test before use.
const BasicKindOps* opsFor(int32_t kind) { return qv::IsBasicKind(kind) ? &kBasicKinds[kind - 2] : nullptr; }
} // namespace

_Nembro_Value& _Nembro_Value::setBasic(int32_t kind, void* p)
{
    // Only the address is kept, so the bound type must outlive every copy of this Value.
    type_ = &_Nembro_BoundType::basicForValue(kind);
    form_ = Basic;
    pointer_ = p;
    return *this;
}

_Nembro_Value& _Nembro_Value::setObject(_Nembro_TxType* object)
{
    // A null object still gives object form, so read and write fail on it, where an empty Value
    // would succeed.
    form_ = Object;
    pointer_ = object;
    return *this;
}

_Nembro_Value& _Nembro_Value::newBasic(int32_t kind)
{
    const BasicKindOps* k = opsFor(kind);
    if (!k) {
        clear();
        return *this;
    }
    void* p = qvOSMalloc(k->size);
    if (p) std::memset(p, 0, k->size);
    return setBasic(kind, p);
}

// The form is tested before type_ is followed, because outside basic form type_ may be null or
// left over from an earlier value.
int32_t _Nembro_Value::basicKind() const { return form_ == Basic ? type_->typeRef().kind() : 0; }

void* _Nembro_Value::castById(qv::ClassId id) const
{
    _Nembro_TxType* o = object();
    return o ? o->_castById(id) : nullptr;
}

const _Nembro_BoundType& _Nembro_Value::boundType() const
{
    if (form_ == Basic) return *type_;
    if (_Nembro_TxType* o = object()) return o->_boundType();
    return _Nembro_BoundType::nil();
}

void* _Nembro_Value::narrow(const _Nembro_BoundType& type) const
{
    if (form_ == Basic) return qv::IsBasicKind(basicKind()) && type == *type_ ? pointer_ : nullptr;
    if (_Nembro_TxType* o = object()) return o->_narrow(type);
    return nullptr;
}

void* _Nembro_Value::getBasic(int32_t kind) const
{
    if (form_ != Basic || basicKind() != kind) return nullptr;
    return narrow(_Nembro_BoundType::basicForValue(kind));
}

bool _Nembro_Value::operator==(const _Nembro_Value& other) const
{
    if (form_ != other.form_) return false;
    switch (form_) {
    case Empty: return true;
    case Object: return pointer_ == other.pointer_;
    case Basic: break;
    }
    const int32_t kind = basicKind();
    if (kind != other.basicKind()) return false;
    if (kind < qv::tk_short) return true;
    return kind <= qv::tk_octet && pointer_ == other.pointer_;
}

int _Nembro_Value::write(_Nembro_Transport_OutStream& out) const
{
    switch (form_) {
    case Empty: return 1;
    case Object: return pointer_ ? out.write(*object()) : 0;
    case Basic: break;
    }
    const int32_t kind = basicKind();
    // Kinds below short have no contents, so they succeed without a look at the pointer; for a
    // numeric kind a null pointer is a failure.
    if (kind < qv::tk_short) return 1;
    const BasicKindOps* k = opsFor(kind);
    return k && pointer_ ? k->write(out, pointer_) : 0;
}

// Const covers the holder only: the storage or object behind the pointer is changed.
int _Nembro_Value::read(_Nembro_Transport_InStream& in) const
{
    switch (form_) {
    case Empty: return 1;
    case Object: return pointer_ ? in.read(*object()) : 0;
    case Basic: break;
    }
    const int32_t kind = basicKind();
    if (kind < qv::tk_short) return 1;
    const BasicKindOps* k = opsFor(kind);
    return k && pointer_ ? k->read(in, pointer_) : 0;
}

// The former contents of `out` are overwritten without being freed, so a caller that owns them
// must release them first.
_Nembro_Value& _Nembro_Value::clone(_Nembro_Value& out) const
{
    if (_Nembro_TxType* o = object()) return out = o->_clone();
    const BasicKindOps* k = form_ == Basic ? opsFor(basicKind()) : nullptr;
    void* copy = k && pointer_ ? qvOSMalloc(k->size) : nullptr;
    if (!copy) {
        out.clear();
        return out;
    }
    std::memcpy(copy, pointer_, k->size);
    return out.setBasic(basicKind(), copy);
}

int _Nembro_Value::assign(const _Nembro_Value& other) const
{
    switch (form_) {
    case Empty: return other.isEmpty() ? 1 : 0;
    case Object: return pointer_ ? object()->_assignFrom(other) : 0;
    case Basic: break;
    }
    if (!pointer_) return 0;
    // The source is written by its own kind and read back by this Value's kind. The target storage
    // is not touched until the write has succeeded.
    _Nembro_ConversionStream conversion(boundType().mapping());
    if (!other.write(conversion.output())) return 0;
    return read(conversion);
}

void _Nembro_Value::release()
{
    // The pointer must have come from qvOSMalloc, so a view of a caller's variable must not be
    // released. The form is cleared last because both tests need it; other copies of this Value
    // still hold the old pointer.
    if (form_ == Basic && qv::IsBasicKind(basicKind())) qvOSFree(pointer_);
    if (form_ == Object) qv::ReleaseValue(object());
    clear();
}
