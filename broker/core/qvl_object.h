// The language mapping's object reference, base of every generated interface
// class of the device protocol. It adds no state: its own bound type, through
// the QVL mapping, is what generated narrowing compares against.
#pragma once

#include "broker/core/nembro_object.h"

class _QVL_Object : public _Nembro_Object, public virtual _Nembro_TxType {
public:
    // The nil reference.
    _QVL_Object() = default;
    // Points at `record`, taking a count on it.
    explicit _QVL_Object(_IOP_IOR* record) : _Nembro_Object(record) {}
    // Shares the other's record (a generated interface object included).
    _QVL_Object(const _QVL_Object& other) : _Nembro_TxType(), _Nembro_Object(other) {}
    _QVL_Object& operator=(const _QVL_Object& other)
    {
        _Nembro_Object::operator=(other);
        return *this;
    }
    // Assigns the reference part of any reference.
    _QVL_Object& operator=(const _Nembro_Object& other)
    {
        _Nembro_Object::operator=(other);
        return *this;
    }

    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    // Itself for the _QVL_Object bound type, else the root answer.
    void* _narrow(const _Nembro_BoundType& boundType) override;
    // A new _QVL_Object sharing the record.
    _Nembro_Value _clone() const override;

    // Its own copy of the Object type code bound through the QVL mapping with
    // flag 0 and a factory of nil _QVL_Objects; unequal to the root's.
    static const _Nembro_BoundType& _staticBoundType();
};
