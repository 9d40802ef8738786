// The root interface of every value that can travel in a request: it marshals
// itself through the stream interfaces, names its bound type, narrows, clones,
// assigns and casts itself by class id, without run-time type information.
#pragma once

#include <cstdint>

#include "broker/transport/os/os_memory.h"

class _Nembro_Transport_OutStream;
class _Nembro_Transport_InStream;
class _Nembro_BoundType;
class _Nembro_TypeRef;
class _Nembro_Value;

namespace qv {

// A class id: the address of a static marker private to one class; ids are
// compared by address only.
using ClassId = const void*;

// Defines the marker of a class id; `ClassIdOf(marker)` is the id.
struct ClassMarker {
    char unused;
};
constexpr ClassId ClassIdOf(const ClassMarker& marker) { return &marker; }

} // namespace qv

// Values take their memory from the broker's allocation function, so that
// `new` of a value answers null when the heap is exhausted.
class _Nembro_TxType : public BrokerAllocated {
public:
    _Nembro_TxType() = default;
    // Values are deleted through it, never through a face.
    virtual ~_Nembro_TxType() = default;

    // Deletes this value. Callers that may hold null go through
    // qv::ReleaseValue instead.
    virtual void _release();

    // Writes the value to `out`; 1 done, 0 failed (the stream is then abandoned).
    virtual int _marshal(_Nembro_Transport_OutStream& out) = 0;
    // Reads the value from `in` into this object; 1 done, 0 failed. What was read
    // before a failure stays.
    virtual int _unmarshal(_Nembro_Transport_InStream& in) = 0;
    // The value's bound type, owned by its class or by the value.
    virtual const _Nembro_BoundType& _boundType() const = 0;
    // The type reference at the start of the bound type.
    virtual const _Nembro_TypeRef& _typeRef() const;
    // This value as the class bound to `boundType` (the caller casts the answer
    // to exactly that class), or null.
    virtual void* _narrow(const _Nembro_BoundType& boundType) = 0;
    // Gives this value the contents of `source` by marshalling the source into a
    // conversion stream and unmarshalling this value from it. 1 done; 0 when the
    // source could not be written or this value could not be read from it.
    virtual int _assignFrom(const _Nembro_Value& source);
    // A new copy of this value held in object form (the caller owns it and
    // releases it); the object is null when the copy could not be made.
    virtual _Nembro_Value _clone() const = 0;
    // This value as the class whose id `id` is (cast the answer to exactly that
    // class), or null.
    virtual void* _castById(qv::ClassId id);

protected:
    _Nembro_TxType(const _Nembro_TxType&) = default;
    _Nembro_TxType& operator=(const _Nembro_TxType&) = default;
};

namespace qv {
// Releases `value` when it is not null.
void ReleaseValue(_Nembro_TxType* value);
} // namespace qv
