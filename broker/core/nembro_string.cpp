/*
 * Builds, shares, compares and marshals counted string values. A _Nembro_String holds just a body
 * pointer, null for nil, and each change of it goes through share, which keeps the counts right.
 * When reading, _unmarshal checks the length, unmarshalChars fills a block, and assign passes that
 * block to textBody, which takes it over. A new value replaces the body instead of altering it, so
 * strings still sharing the old one keep their text.
 */
#include "broker/core/nembro_string.h"

#include <cstring>
#include <memory>

#include "broker/core/bound_type.h"
#include "broker/core/core_limits.h"
#include "broker/core/growing_read.h"
#include "broker/core/idl_types.h"
#include "broker/core/mapping.h"
#include "broker/core/static_type.h"
#include "broker/core/string_body.h"
#include "broker/core/transport_in_stream.h"
#include "broker/core/transport_out_stream.h"
#include "broker/core/value.h"

namespace {
qv::ClassMarker stringClassMarker;

// A text body for the first `length` characters of `text`, or null.
_Nembro_StringBody* textBody(const char* text, int32_t length, int32_t mode)
{
    // An adopted buffer gets its owner before any check, so the early returns below free it.
    char* adopted = mode == qv::storage::Take ? const_cast<char*>(text) : nullptr;
    std::unique_ptr<char, BrokerFree> owned{adopted};
    if (!text) return nullptr;
    // Only a text of no characters is nil: a counted text that begins with a
    // NUL octet (an encrypted file, say) keeps every octet it was given.
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // The upper limit keeps n + 1, the size with the terminating NUL, within 32 bits.
    if (n == 0 || n > UINT32_MAX - 1) return nullptr;
    if (!adopted) {
        owned.reset(static_cast<char*>(qvOSMalloc(uint64_t{n} + 1)));
        if (!owned) return nullptr;
        // Copying "ab" with length 5 finds 2 characters given; the memset then zeroes the 4 octets
        // from index 2 to 5, the terminator among them.
        const size_t given = strnlen(text, n);
        std::memcpy(owned.get(), text, given);
        std::memset(owned.get() + given, 0, n + 1 - given);
    }
    // In Take mode this writes into the caller's buffer, which must therefore have room for n + 1
    // octets.
    owned.get()[n] = '\0';
    return _Nembro_StringBody::adoptText(owned.release(), static_cast<uint32_t>(n));
}
} // namespace

uint32_t _Nembro_StringBase::bound() const
{
    _Nembro_IDL_StringType* type = _Nembro_IDL_StringType::cast(_typeRef().type());
    return type ? type->bound() : 0;
}

int _Nembro_StringBase::_marshal(_Nembro_Transport_OutStream& out)
{
    if (!out.write_ulong(length())) return 0;
    return marshalChars(out);
}

int _Nembro_StringBase::_unmarshal(_Nembro_Transport_InStream& in)
{
    uint32_t n = 0;
    if (!in.read_ulong(&n)) return 0;
    uint32_t left = 0;
    const uint32_t limit = in.octets_left(&left) ? left : kStringLengthCap;
    // With 40 octets left, a claimed length of 100 fails here, before unmarshalChars is reached.
    if (n > limit) return 0;
    return unmarshalChars(n, in);
}

void* _Nembro_StringBase::_narrow(const _Nembro_BoundType&) { return nullptr; }

qv::ClassId _Nembro_StringBase::classId() { return qv::ClassIdOf(stringClassMarker); }

int _Nembro_AddressableString::marshalChars(_Nembro_Transport_OutStream& out)
{
    const uint32_t n = length();
    // A nil string has a null c_str, so the empty case must come first; otherwise marshalling nil
    // would fail at the check below.
    if (n == 0) return out.write_octets("", 0);
    const char* text = c_str();
    if (!text) return 0;
    return out.write_octets(text, n);
}

int _Nembro_AddressableString::unmarshalChars(uint32_t length, _Nembro_Transport_InStream& in)
{
    // From 0x80000000 up the cast turns negative, which assign would take as a request to measure
    // the text up to its NUL.
    if (static_cast<int32_t>(length) < 0) return 0;
    OctetBlock text = readGrowing(in, length, BlockReader::Octets, 1);
    if (!text) return 0;
    return assign(static_cast<int32_t>(length), reinterpret_cast<char*>(text.release()), qv::storage::Take);
}

void* _Nembro_AddressableString::_narrow(const _Nembro_BoundType& boundType)
{
    return boundType == _addressableBoundType() ? static_cast<_Nembro_AddressableString*>(this) : nullptr;
}

const _Nembro_BoundType& _Nembro_AddressableString::_addressableBoundType()
{
    static const _Nembro_BoundType bound =
        _Nembro_CoreMapping::instance().bindType(_Nembro_String::_typeCode(), 2, nullptr);
    return bound;
}

_Nembro_String::_Nembro_String(const _Nembro_String& other)
    : _Nembro_TxType(), _Nembro_StringBase(), _Nembro_AddressableString()
{
    share(other.body_);
}

_Nembro_String::_Nembro_String(const char* text, int32_t length, int32_t mode) { share(textBody(text, length, mode)); }

_Nembro_String::_Nembro_String(_Nembro_StringBody* body) { share(body); }

_Nembro_String& _Nembro_String::operator=(const _Nembro_String& other)
{
    if (this != &other) share(other.body_);
    return *this;
}

_Nembro_String::~_Nembro_String() { share(nullptr); }

void _Nembro_String::share(_Nembro_StringBody* body)
{
    // Retaining before releasing keeps a body alive when it is the one already held. A null body
    // just drops the old one, which is how the destructor uses this.
    if (body) body->retain();
    _Nembro_StringBody* old = body_;
    body_ = body;
    if (old) old->release();
}

_Nembro_String _Nembro_String::concat(const _Nembro_String& a, const _Nembro_String& b)
{
    if (!a.body_) return b;
    if (!b.body_) return a;
    return _Nembro_String(_Nembro_StringBody::concatenate(a.body_, b.body_));
}

uint32_t _Nembro_String::length() const { return body_ ? body_->length() : 0; }

const char* _Nembro_String::c_str() const { return body_ ? body_->text() : nullptr; }

int _Nembro_String::assign(int32_t length, char* text, int32_t mode)
{
    share(textBody(text, length, mode));
    return 1;
}

bool operator==(const _Nembro_String& a, const _Nembro_String& b)
{
    // Covers two nil strings as well as two that share a body, so past the next check both bodies
    // exist.
    if (a.body_ == b.body_) return true;
    if (!a.body_ || !b.body_) return false;
    if (a.body_->length() != b.body_->length()) return false;
    const char* x = a.body_->text();
    const char* y = b.body_->text();
    // text() can be null when a joined body cannot be flattened, and the strings then count as
    // unequal. Comparing by length rather than by terminator includes octets after an embedded
    // NUL.
    return x && y && std::memcmp(x, y, a.body_->length()) == 0;
}

const _Nembro_BoundType& _Nembro_String::_boundType() const { return _staticBoundType(); }

void* _Nembro_String::_narrow(const _Nembro_BoundType& boundType)
{
    // The pointer returned is that of the class the bound type stands for, since _narrowValue
    // casts the void pointer straight back to _Nembro_String.
    if (boundType == _staticBoundType()) return this;
    return _Nembro_AddressableString::_narrow(boundType);
}

_Nembro_Value _Nembro_String::_clone() const
{
    return _Nembro_Value::fromObject(new (std::nothrow) _Nembro_String(*this));
}

void* _Nembro_String::_castById(qv::ClassId id)
{
    return id == classId() ? static_cast<_Nembro_String*>(this) : nullptr;
}

const _Nembro_TypeRef& _Nembro_String::_typeCode()
{
    static const qv::StaticTypeCode<_Nembro_IDL_StringType> code{{0, 0}};
    return code.ref;
}

const _Nembro_BoundType& _Nembro_String::_staticBoundType()
{
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(_typeCode(), 0, nullptr);
    return bound;
}

_Nembro_String* _Nembro_String::_narrowValue(const _Nembro_Value& value)
{
    return static_cast<_Nembro_String*>(value.narrow(_staticBoundType()));
}
