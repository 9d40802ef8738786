// The holder through which the broker passes one value of any IDL type without
// knowing its class: a pointer to a plain number of a basic kind, a pointer to
// a transmissible object, or nothing. It owns nothing by itself: whoever fills
// it decides whether `release` is called.
#pragma once

#include <cstdint>

#include "broker/core/tx_type.h"

class _Nembro_BoundType;

class _Nembro_Value {
public:
    enum Form : int32_t { Empty = 0, Basic = 1, Object = 2 };

    _Nembro_Value() = default;
    _Nembro_Value(const _Nembro_Value&) = default;
    _Nembro_Value& operator=(const _Nembro_Value&) = default;

    // Makes `other` a plain copy of this Value and returns it.
    _Nembro_Value& copyInto(_Nembro_Value& other) const { return other = *this; }
    // Empties the Value; nothing is freed.
    void clear() { form_ = Empty; }

    // Basic views of the caller's storage, bound to the basic bound type of the
    // kind for values (flag 1); each returns the Value.
    _Nembro_Value& setShort(int16_t* p) { return setBasic(2, p); }
    _Nembro_Value& setLong(int32_t* p) { return setBasic(3, p); }
    _Nembro_Value& setUShort(uint16_t* p) { return setBasic(4, p); }
    _Nembro_Value& setULong(uint32_t* p) { return setBasic(5, p); }
    _Nembro_Value& setFloat(float* p) { return setBasic(6, p); }
    _Nembro_Value& setDouble(double* p) { return setBasic(7, p); }
    // A boolean is a whole 32-bit word, 0 false and anything else true.
    _Nembro_Value& setBoolean(int32_t* p) { return setBasic(8, p); }
    _Nembro_Value& setChar(char* p) { return setBasic(9, p); }
    _Nembro_Value& setOctet(uint8_t* p) { return setBasic(10, p); }
    static _Nembro_Value fromShort(int16_t* p) { return _Nembro_Value().setShort(p); }
    static _Nembro_Value fromLong(int32_t* p) { return _Nembro_Value().setLong(p); }
    static _Nembro_Value fromUShort(uint16_t* p) { return _Nembro_Value().setUShort(p); }
    static _Nembro_Value fromULong(uint32_t* p) { return _Nembro_Value().setULong(p); }
    static _Nembro_Value fromFloat(float* p) { return _Nembro_Value().setFloat(p); }
    static _Nembro_Value fromDouble(double* p) { return _Nembro_Value().setDouble(p); }
    static _Nembro_Value fromBoolean(int32_t* p) { return _Nembro_Value().setBoolean(p); }
    static _Nembro_Value fromChar(char* p) { return _Nembro_Value().setChar(p); }
    static _Nembro_Value fromOctet(uint8_t* p) { return _Nembro_Value().setOctet(p); }

    // The object form holding `object` (null allowed); the bound type field is
    // left as it was.
    _Nembro_Value& setObject(_Nembro_TxType* object);
    static _Nembro_Value fromObject(_Nembro_TxType* object) { return _Nembro_Value().setObject(object); }

    // A new zero number of basic kind 2 to 10, which the holder must release;
    // for other kinds the Value becomes empty. When the allocation fails the
    // Value holds a null pointer in basic form, which reads, writes, clones and
    // narrows as a failure.
    _Nembro_Value& newBasic(int32_t kind);

    Form form() const { return form_; }
    bool isEmpty() const { return form_ == Empty; }
    // The basic kind of a basic Value (2 to 10), else 0.
    int32_t basicKind() const;
    // The held object in object form, else null.
    _Nembro_TxType* object() const { return form_ == Object ? static_cast<_Nembro_TxType*>(pointer_) : nullptr; }
    // The object's _castById answer in object form, else null.
    void* castById(qv::ClassId id) const;
    // Basic: its bound type; object: the object's; empty (or a null object): the
    // nil bound type.
    const _Nembro_BoundType& boundType() const;
    // Basic: the number's storage when `type` equals the Value's bound type;
    // object: the object's _narrow; else null.
    void* narrow(const _Nembro_BoundType& type) const;
    // The number's storage when the Value holds a basic value of exactly `kind`.
    void* getBasic(int32_t kind) const;
    const void* getBasicConst(int32_t kind) const { return getBasic(kind); }

    // Same form; empty Values are equal; objects by identity; basic Values by
    // kind and storage address, never by the numbers.
    bool operator==(const _Nembro_Value& other) const;
    bool operator!=(const _Nembro_Value& other) const { return !(*this == other); }

    // Writes the value by kind; an empty Value writes nothing and succeeds.
    int write(_Nembro_Transport_OutStream& out) const;
    // Reads into the held storage by kind; an empty Value reads nothing and
    // succeeds; a null number or object fails.
    int read(_Nembro_Transport_InStream& in) const;
    // A new copy in `out`, which the caller must release: a new number with the
    // same contents, or the object's _clone. Empty, or a failed copy: `out`
    // empty. Returns out.
    _Nembro_Value& clone(_Nembro_Value& out) const;
    // Gives this Value's existing storage the contents of `other`, through a
    // conversion stream, so a kind mismatch fails. 1 done, 0 failed.
    int assign(const _Nembro_Value& other) const;
    // Frees a number made by newBasic or clone, or _release-s the object; the
    // Value becomes empty. Only for Values that own what they hold.
    void release();

private:
    _Nembro_Value& setBasic(int32_t kind, void* p);

    const _Nembro_BoundType* type_ = nullptr;
    Form form_ = Empty;
    void* pointer_ = nullptr;
};
