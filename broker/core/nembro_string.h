// The broker's string value: copies share one counted body, concatenation
// builds a body over its two parts, and the string travels as its length
// (without the terminating NUL) followed by its characters.
#pragma once

#include <cstdint>

#include "broker/core/storage_mode.h"
#include "broker/core/tx_type.h"

class _Nembro_StringBody;

// The string face: questions about the string as a value of kind string.
class _Nembro_StringBase : public virtual _Nembro_TxType {
public:
    // The bound of the string's type code; 0 (unbounded) for every string here.
    virtual uint32_t bound() const;
    virtual uint32_t length() const = 0;
    virtual int marshalChars(_Nembro_Transport_OutStream& out) = 0;
    virtual int unmarshalChars(uint32_t length, _Nembro_Transport_InStream& in) = 0;

    // The length, then the characters.
    int _marshal(_Nembro_Transport_OutStream& out) override;
    // The length, bounded by the octets left (or a cap when the stream cannot
    // say) before anything is allocated, then the characters.
    int _unmarshal(_Nembro_Transport_InStream& in) override;
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The one class id of every string class; _castById answers it with the
    // _Nembro_String.
    static qv::ClassId classId();
};

// Character access, and the character part of the wire form.
class _Nembro_AddressableString : public virtual _Nembro_StringBase {
public:
    // The text, NUL-terminated; null for a nil string.
    virtual const char* c_str() const = 0;
    // Replaces the value as the text constructor of _Nembro_String builds it; 1.
    virtual int assign(int32_t length, char* text, int32_t mode) = 0;

    // Exactly length() octets with write_octets, no NUL.
    int marshalChars(_Nembro_Transport_OutStream& out) override;
    // Reads `length` octets into a new owned text; 0 for a length negative as a
    // signed 32-bit number, a failed allocation or a failed read (the string is
    // then unchanged).
    int unmarshalChars(uint32_t length, _Nembro_Transport_InStream& in) override;
    // This string for the addressable-string bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // The string type code bound through the core mapping with flag 2.
    static const _Nembro_BoundType& _addressableBoundType();
};

class _Nembro_String : public virtual _Nembro_AddressableString {
public:
    // The nil string.
    _Nembro_String() = default;
    // Shares the other's body.
    _Nembro_String(const _Nembro_String& other);
    // From `text`: `length` < 0 takes the text up to its NUL. Take takes over
    // the buffer (a block of the broker's allocation, NUL at `length`); any
    // other mode copies `length` characters (NUL-filled past a shorter text). A
    // null or empty text, or no memory, gives the nil string (an adopted buffer
    // is then freed at once).
    _Nembro_String(const char* text, int32_t length = -1, int32_t mode = qv::storage::Copy);
    _Nembro_String& operator=(const _Nembro_String& other);
    ~_Nembro_String() override;

    // The string + operation: shares the other part's body when one part is
    // nil; nil when the joined body cannot be made.
    static _Nembro_String concat(const _Nembro_String& a, const _Nembro_String& b);
    friend _Nembro_String operator+(const _Nembro_String& a, const _Nembro_String& b) { return concat(a, b); }

    uint32_t length() const override;
    // Flattens a joined body first; null for nil (or when flattening could not
    // allocate).
    const char* c_str() const override;
    int assign(int32_t length, char* text, int32_t mode) override;
    int is_null() const { return body_ == nullptr; }

    // Nil equals nil (and the empty text, which is nil); otherwise equal bodies
    // or equal lengths and characters.
    friend bool operator==(const _Nembro_String& a, const _Nembro_String& b);
    friend bool operator!=(const _Nembro_String& a, const _Nembro_String& b) { return !(a == b); }

    const _Nembro_BoundType& _boundType() const override;
    // This string for its own or the addressable-string bound type, else null.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // A new string sharing the body; a null object when it cannot be made.
    _Nembro_Value _clone() const override;
    void* _castById(qv::ClassId id) override;

    // The string type code (kind 18, bound 0) and its bound type through the
    // core mapping with flag 0; built once.
    static const _Nembro_TypeRef& _typeCode();
    static const _Nembro_BoundType& _staticBoundType();
    // The string a Value holds, or null.
    static _Nembro_String* _narrowValue(const _Nembro_Value& value);
    static const _Nembro_String* _narrowValueConst(const _Nembro_Value& value) { return _narrowValue(value); }

    // The body, for tests of sharing; null for nil.
    const _Nembro_StringBody* body() const { return body_; }

private:
    explicit _Nembro_String(_Nembro_StringBody* body);
    void share(_Nembro_StringBody* body);

    _Nembro_StringBody* body_ = nullptr;
};
