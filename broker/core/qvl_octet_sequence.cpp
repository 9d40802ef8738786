/*
 * Keeps a run of octets in one block that the sequence either owns or borrows. Replacing, growing
 * and unmarshalling each call drop() before installing a new block, which frees an owned one and
 * leaves the sequence empty. Element values are views into the block, so they must not outlive it.
 */
#include "broker/core/qvl_octet_sequence.h"

#include <cstring>
#include <memory>
#include <new>

#include "broker/core/core_limits.h"
#include "broker/core/growing_read.h"
#include "broker/core/idl_types.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/static_type.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/transport/os/os_memory.h"

using OctetSequence = _QVL_Sequence<unsigned char>;

namespace {
// A new block holding a copy of `length` octets, or null.
unsigned char* copyOf(const unsigned char* octets, uint32_t length)
{
    auto* copy = static_cast<unsigned char*>(qvOSMalloc(length));
    if (copy && length) std::memcpy(copy, octets, length);
    return copy;
}
} // namespace

OctetSequence::_QVL_Sequence(const _QVL_Sequence& other)
    : _Nembro_TxType(), _Nembro_SequenceBase(), _Nembro_AddressableSequence()
{
    // A borrowed source is borrowed again, so both view the same storage and neither frees it. An
    // owned one is copied, since two owners would free the block twice.
    if (!other.owned_) {
        buffer_ = other.buffer_;
        length_ = other.length_;
        owned_ = 0;
    } else if (other.buffer_) {
        replace(other.buffer_, other.length_, qv::storage::Copy);
    }
}

OctetSequence::~_QVL_Sequence() { drop(); }

void OctetSequence::drop()
{
    if (owned_) qvOSFree(buffer_);
    buffer_ = nullptr;
    length_ = 0;
    // Empty counts as owning: setLength and unmarshalElements rely on this when they store a new
    // block without touching owned_.
    owned_ = 1;
}

int OctetSequence::replace(unsigned char* buffer, uint32_t length, int32_t mode)
{
    // While it borrows a buffer, the sequence refuses new contents in every mode.
    if (buffer_ && !owned_) return 0;
    unsigned char* contents = buffer;
    switch (mode) {
    case qv::storage::Copy:
        contents = copyOf(buffer, length);
        if (!contents) return 0;
        break;
    case qv::storage::Take:
    case qv::storage::Borrow: break;
    default: return 0;
    }
    // The old block goes only now, so a copy may come from inside it, and a failed copy or unknown
    // mode changes nothing.
    drop();
    buffer_ = contents;
    length_ = length;
    owned_ = mode == qv::storage::Borrow ? 0 : 1;
    return 1;
}

int OctetSequence::setElement(uint32_t, const _Nembro_Value&, int32_t) { return 0; }

_Nembro_Value OctetSequence::getElement(uint32_t index) const
{
    return index < length_ ? _Nembro_Value::fromOctet(buffer_ + index) : _Nembro_Value();
}

_Nembro_Value OctetSequence::elementRef(uint32_t index) { return getElement(index); }

int OctetSequence::setLength(uint32_t length)
{
    if (length <= length_) {
        // Shrinking keeps the block. Going from 10 to 4 and back allocates 10 octets, copies 4 and
        // zeroes 6, so the cut octets do not return.
        length_ = length;
        return 1;
    }
    auto* grown = static_cast<unsigned char*>(qvOSMalloc(length));
    if (!grown) return 0;
    if (length_) std::memcpy(grown, buffer_, length_);
    std::memset(grown + length_, 0, length - length_);
    // Comes after the copy because it resets buffer_ and length_; a borrowed buffer is left to its
    // owner.
    drop();
    buffer_ = grown;
    length_ = length;
    return 1;
}

int OctetSequence::marshalElements(_Nembro_Transport_OutStream& out)
{
    if (length_ == 0) return 1;
    return out.write_chars(buffer_, length_);
}

int OctetSequence::unmarshalElements(uint32_t count, _Nembro_Transport_InStream& in)
{
    // The old contents go first, so a failed read leaves the sequence empty.
    drop();
    uint32_t left = 0;
    // Refuses an impossible count before reading: 1000 octets announced with 12 left fails here.
    // When the stream cannot tell what is left, the read itself decides.
    if (in.octets_left(&left) && count > left) return 0;
    OctetBlock octets = readGrowing(in, count, BlockReader::Chars);
    if (!octets) return 0;
    buffer_ = octets.release();
    length_ = count;
    return 1;
}

void* OctetSequence::_narrow(const _Nembro_BoundType& boundType)
{
    // Returns the pointer as this exact class, which the cast in _narrowValue depends on.
    return boundType == _staticBoundType() ? this : nullptr;
}

_Nembro_Value OctetSequence::_clone() const
{
    return _Nembro_Value::fromObject(new (std::nothrow) _QVL_Sequence(*this));
}

const _Nembro_TypeRef& OctetSequence::_typeCode()
{
    static const qv::StaticTypeCode<_Nembro_IDL_SequenceType> code{
        {_Nembro_TypeRef::forKind(qv::tk_octet), 0, 0}};
    return code.ref;
}

const _Nembro_BoundType& OctetSequence::_staticBoundType() { return qv::StaticBoundType<OctetSequence>(); }

_Nembro_Value& OctetSequence::_factory(_Nembro_Value& out, const _Nembro_BoundType& type)
{
    return qv::NewInstance<OctetSequence>(out, type);
}

OctetSequence* OctetSequence::_narrowValue(const _Nembro_Value& value)
{
    return static_cast<OctetSequence*>(value.narrow(_staticBoundType()));
}
