// Two hand-written records of the shape the generated protocol code has: a
// struct deriving from the addressable struct that supplies member access by
// index, its static type code and bound type, its factory, narrow and clone;
// its wire code is the struct face's. TestRange is a small nested record;
// TestRecord holds one member of every kind a device record can hold.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "broker/core/idl_types.h"
#include "broker/core/nembro_string.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/qvl_array.h"
#include "broker/core/qvl_mapping.h"
#include "broker/core/qvl_sequence.h"
#include "broker/core/static_type.h"
#include "broker/core/struct_face.h"

// Stores a basic value of `kind` into `field`; mode 1 frees the value's storage.
template <class F>
int storeBasic(F& field, int32_t kind, const _Nembro_Value& value, int32_t mode)
{
    const void* p = value.getBasicConst(kind);
    if (!p) return 0;
    std::memcpy(&field, p, sizeof(F));
    if (mode == qv::storage::Take) _Nembro_Value(value).release();
    return 1;
}

// Replaces an owned member by the object `value` holds when it narrows to M's
// bound type: adopted with mode 1, else copied.
template <class M>
int storeOwned(std::unique_ptr<M>& member, const _Nembro_Value& value, int32_t mode)
{
    M* given = static_cast<M*>(value.narrow(M::_staticBoundType()));
    if (!given) return 0;
    if (mode == qv::storage::Take) {
        member.reset(given);
        return 1;
    }
    M* copy = new (std::nothrow) M(*given);
    if (!copy) return 0;
    member.reset(copy);
    return 1;
}

template <class M>
_Nembro_Value ownedView(const std::unique_ptr<M>& member)
{
    return member ? _Nembro_Value::fromObject(member.get()) : _Nembro_Value();
}

class TestRange : public _Nembro_AddressableStruct {
public:
    int32_t minimum = 0;
    uint32_t maximum = 0;

    TestRange() = default;
    TestRange(const TestRange& o)
        : _Nembro_TxType(), _Nembro_StructBase(), _Nembro_AddressableStruct(), minimum(o.minimum), maximum(o.maximum)
    {
    }
    TestRange& operator=(const TestRange& o)
    {
        minimum = o.minimum;
        maximum = o.maximum;
        return *this;
    }

    int setMember(uint32_t i, const _Nembro_Value& v, int32_t mode) override
    {
        switch (i) {
        case 0: return storeBasic(minimum, qv::tk_long, v, mode);
        case 1: return storeBasic(maximum, qv::tk_ulong, v, mode);
        default: return 0;
        }
    }
    _Nembro_Value getMember(uint32_t i) const override { return const_cast<TestRange*>(this)->memberRef(i); }
    _Nembro_Value memberRef(uint32_t i) override
    {
        switch (i) {
        case 0: return _Nembro_Value::fromLong(&minimum);
        case 1: return _Nembro_Value::fromULong(&maximum);
        default: return {};
        }
    }

    static const _Nembro_TypeRef& _typeCode()
    {
        static _Nembro_String names[] = {"minimum", "maximum"};
        static const _Nembro_TypeRef* types[] = {&_Nembro_tc_long, &_Nembro_tc_ulong};
        static const qv::StaticTypeCode<_Nembro_IDL_StructType> code{
            {"IDL:TestRange:1.0", "TestRange", 2, names, types, 0, 0}};
        return code.ref;
    }
    static const _Nembro_BoundType& _staticBoundType() { return qv::StaticBoundType<TestRange>(); }
    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    void* _narrow(const _Nembro_BoundType& b) override
    {
        return b == _staticBoundType() ? this : _Nembro_AddressableStruct::_narrow(b);
    }
    _Nembro_Value _clone() const override { return _Nembro_Value::fromObject(new (std::nothrow) TestRange(*this)); }
};

class TestRecord : public _Nembro_AddressableStruct {
public:
    uint32_t id = 0;
    int32_t flag = 0;
    uint16_t width = 0;
    uint8_t level = 0;
    std::unique_ptr<_Nembro_String> name{new (std::nothrow) _Nembro_String};
    std::unique_ptr<_QVL_Sequence<uint32_t>> values{new (std::nothrow) _QVL_Sequence<uint32_t>};
    std::unique_ptr<TestRange> range{new (std::nothrow) TestRange};
    std::unique_ptr<_QVL_Array<4, unsigned char>> mark{new (std::nothrow) _QVL_Array<4, unsigned char>};

    TestRecord() = default;
    TestRecord(const TestRecord& o)
        : _Nembro_TxType(), _Nembro_StructBase(), _Nembro_AddressableStruct(), id(o.id), flag(o.flag), width(o.width),
          level(o.level), name(new (std::nothrow) _Nembro_String(*o.name)),
          values(new (std::nothrow) _QVL_Sequence<uint32_t>(*o.values)), range(new (std::nothrow) TestRange(*o.range)),
          mark(new (std::nothrow) _QVL_Array<4, unsigned char>(*o.mark))
    {
    }

    int setMember(uint32_t i, const _Nembro_Value& v, int32_t mode) override
    {
        switch (i) {
        case 0: return storeBasic(id, qv::tk_ulong, v, mode);
        case 1: return storeBasic(flag, qv::tk_boolean, v, mode);
        case 2: return storeBasic(width, qv::tk_ushort, v, mode);
        case 3: return storeBasic(level, qv::tk_octet, v, mode);
        case 4: return storeOwned(name, v, mode);
        case 5: return storeOwned(values, v, mode);
        case 6: return storeOwned(range, v, mode);
        case 7: return storeOwned(mark, v, mode);
        default: return 0;
        }
    }
    _Nembro_Value getMember(uint32_t i) const override { return const_cast<TestRecord*>(this)->memberRef(i); }
    _Nembro_Value memberRef(uint32_t i) override
    {
        switch (i) {
        case 0: return _Nembro_Value::fromULong(&id);
        case 1: return _Nembro_Value::fromBoolean(&flag);
        case 2: return _Nembro_Value::fromUShort(&width);
        case 3: return _Nembro_Value::fromOctet(&level);
        case 4: return ownedView(name);
        case 5: return ownedView(values);
        case 6: return ownedView(range);
        case 7: return ownedView(mark);
        default: return {};
        }
    }

    static const _Nembro_TypeRef& _typeCode()
    {
        static _Nembro_String names[] = {"id", "flag", "width", "level", "name", "values", "range", "mark"};
        static const _Nembro_TypeRef* types[] = {&_Nembro_tc_ulong,
                                                 &_Nembro_tc_boolean,
                                                 &_Nembro_tc_ushort,
                                                 &_Nembro_tc_octet,
                                                 &_Nembro_String::_typeCode(),
                                                 &_QVL_Sequence<uint32_t>::_typeCode(),
                                                 &TestRange::_typeCode(),
                                                 &_QVL_Array<4, unsigned char>::_typeCode()};
        static const qv::StaticTypeCode<_Nembro_IDL_StructType> code{
            {"IDL:TestRecord:1.0", "TestRecord", 8, names, types, 0, 0}};
        return code.ref;
    }
    static const _Nembro_BoundType& _staticBoundType() { return qv::StaticBoundType<TestRecord>(); }
    const _Nembro_BoundType& _boundType() const override { return _staticBoundType(); }
    void* _narrow(const _Nembro_BoundType& b) override
    {
        return b == _staticBoundType() ? this : _Nembro_AddressableStruct::_narrow(b);
    }
    _Nembro_Value _clone() const override { return _Nembro_Value::fromObject(new (std::nothrow) TestRecord(*this)); }
};
