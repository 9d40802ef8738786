/*
 * Writes and reads a sequence as a count followed by its elements. _marshal and _unmarshal handle
 * the count, then call the virtual marshalElements and unmarshalElements, which reach the elements
 * by index and take their type from the sequence's type code. A failure returns 0 at once, so a
 * failed read can leave the sequence partly filled.
 */
#include "broker/core/sequence_face.h"

#include "broker/core/idl_types.h"
#include "broker/core/member_io.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/wire_size.h"

namespace {
qv::ClassMarker sequenceClassMarker, addressableSequenceClassMarker;

const _Nembro_IDL_SequenceType* sequenceType(const _Nembro_TxType& value)
{
    return _Nembro_IDL_SequenceType::cast(value._typeRef().type());
}
} // namespace

uint32_t _Nembro_SequenceBase::bound() const
{
    const _Nembro_IDL_SequenceType* t = sequenceType(*this);
    // 0 for a type code that is no sequence, the same value an unbounded sequence gives.
    return t ? t->bound() : 0;
}

_Nembro_TypeRef _Nembro_SequenceBase::elementType() const
{
    const _Nembro_IDL_SequenceType* t = sequenceType(*this);
    return t ? t->elementType() : _Nembro_TypeRef();
}

int _Nembro_SequenceBase::_marshal(_Nembro_Transport_OutStream& out)
{
    if (!out.write_ulong(length())) return 0;
    return marshalElements(out);
}

int _Nembro_SequenceBase::_unmarshal(_Nembro_Transport_InStream& in)
{
    uint32_t count = 0;
    if (!in.read_ulong(&count)) return 0;
    // The count comes from the wire, so it is checked before unmarshalElements sizes storage by
    // it.
    if (!qv::ElementsFit(in, count, elementType())) return 0;
    return unmarshalElements(count, in);
}

void* _Nembro_SequenceBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

void* _Nembro_SequenceBase::_castById(qv::ClassId id)
{
    // The cast precedes the conversion to void*, so the pointer addresses exactly the class asked
    // for.
    return id == classId() ? static_cast<_Nembro_SequenceBase*>(this) : nullptr;
}

qv::ClassId _Nembro_SequenceBase::classId() { return qv::ClassIdOf(sequenceClassMarker); }

_Nembro_Value _Nembro_AddressableSequence::elementRef(uint32_t) { return {}; }

int _Nembro_AddressableSequence::marshalElements(_Nembro_Transport_OutStream& out)
{
    const uint32_t n = length();
    const _Nembro_TypeRef element = elementType();
    for (uint32_t i = 0; i < n; ++i) {
        if (!qv::WriteView(getElement(i), element, out)) return 0;
    }
    return 1;
}

int _Nembro_AddressableSequence::unmarshalElements(uint32_t count, _Nembro_Transport_InStream& in)
{
    uint32_t left = 0;
    const bool known = in.octets_left(&left);
    // With the remaining octets known, storage is sized once. Otherwise it grows as elements
    // arrive: a count of 3 sets the lengths 0, 1, 2 and 3.
    if (!setLength(known ? count : 0)) return 0;
    const _Nembro_TypeRef element = elementType();
    for (uint32_t i = 0; i < count; ++i) {
        if (!known && !setLength(i + 1)) return 0;
        auto store = [&](const _Nembro_Value& made) { return setElement(i, made, qv::storage::Take); };
        // elementRef(i) comes after the resize, since index i must lie within the length to give a
        // view.
        if (!qv::ReadInPlaceOrMake(*this, elementRef(i), element, in, store)) return 0;
    }
    return 1;
}

void* _Nembro_AddressableSequence::_castById(qv::ClassId id)
{
    if (id == classId()) return static_cast<_Nembro_AddressableSequence*>(this);
    return _Nembro_SequenceBase::_castById(id);
}

qv::ClassId _Nembro_AddressableSequence::classId() { return qv::ClassIdOf(addressableSequenceClassMarker); }
