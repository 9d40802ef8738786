// The IDL type descriptions: an abstract description with a kind and numbered
// parameters, and one class per family of kinds. Counted descriptions (made on
// the heap for a received type code) live while type references count them;
// the descriptions of a received recursive type share one count, so that the
// references they hold to one another do not keep them alive. Uncounted ones
// live in statics or in the object that made them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/type_kind.h"
#include "broker/core/type_ref.h"

// One parameter of a description. Numbers are held inline; a type reference
// or a string is pointed at inside the description, which must outlive it.
class _Nembro_TypeParam {
public:
    enum Kind : int32_t { None = 0, Long = 3, ULong = 5, Octet = 10, TypeRef = 12, String = 18 };

    static _Nembro_TypeParam none() { return {}; }
    static _Nembro_TypeParam fromLong(int32_t v);
    static _Nembro_TypeParam fromULong(uint32_t v);
    static _Nembro_TypeParam fromOctet(uint8_t v);
    static _Nembro_TypeParam fromTypeRef(const _Nembro_TypeRef& t);
    static _Nembro_TypeParam fromString(const _Nembro_String& s);

    Kind kind() const { return kind_; }
    // The parameter as a Value: a basic view of this parameter's own number
    // (valid while this parameter lives), an object view of the type reference
    // or string, or the empty Value for none.
    _Nembro_Value asValue();

    // Equality of parameters as type-code equality compares them; type
    // references are compared by `typesEqual`.
    template <class TypesEqual>
    bool equals(const _Nembro_TypeParam& other, TypesEqual typesEqual) const
    {
        if (kind_ != other.kind_) return false;
        switch (kind_) {
        case None: return true;
        case Long:
        case ULong: return number_ == other.number_;
        case Octet: return octet_ == other.octet_;
        case TypeRef: return typesEqual(*typeRef_, *other.typeRef_);
        case String: return *string_ == *other.string_;
        }
        return false;
    }

private:
    Kind kind_ = None;
    uint32_t number_ = 0;
    uint8_t octet_ = 0;
    const _Nembro_TypeRef* typeRef_ = nullptr;
    const _Nembro_String* string_ = nullptr;
};

namespace qv {

// The parameter count of a description with `fixed` parameters and `each` per
// member, held to what a parameter index can reach.
constexpr int32_t ParamCount(uint32_t fixed, uint32_t each, uint32_t members)
{
    return static_cast<int32_t>(std::min<uint64_t>(fixed + uint64_t{each} * members, INT32_MAX));
}

class TypeCycle;

// Something done to each type reference that a description owns.
class TypeRefVisitor {
public:
    virtual void visit(_Nembro_TypeRef& type) = 0;

protected:
    ~TypeRefVisitor() = default;
};

} // namespace qv

class _Nembro_IDL_BaseType : public BrokerAllocated {
public:
    explicit _Nembro_IDL_BaseType(int counted) : counted_(counted) {}
    _Nembro_IDL_BaseType(const _Nembro_IDL_BaseType&) = delete;
    _Nembro_IDL_BaseType& operator=(const _Nembro_IDL_BaseType&) = delete;
    virtual ~_Nembro_IDL_BaseType() = default;

    virtual int32_t kind() const = 0;
    virtual int32_t paramCount() const = 0;
    // Parameter `index`; the none parameter for a negative index or one past
    // the parameters (member-list kinds go on with their member pattern).
    virtual _Nembro_TypeParam parameter(int32_t index) const = 0;
    // Writes parameters 0 to paramCount - 1 by kind; 0 at the first failure.
    virtual int writeParams(_Nembro_Transport_OutStream& out) const;
    // Reads the parameters, in wire order, into an empty description; nested
    // types arrive through `in`'s read. 0 at the first failure, leaving what
    // was read; the caller then drops the description.
    virtual int readParams(_Nembro_Transport_InStream& in) = 0;
    // Visits every type reference the description owns (member, element,
    // aliased and discriminator types).
    virtual void visitTypes(qv::TypeRefVisitor&) {}
    // Lets go of every type reference the description owns, so that a type cut
    // short while it was read can be freed even where its members already refer
    // back to it. Only for a description that is being dropped: it is unusable
    // afterwards.
    void forgetTypes();
    virtual void* _castById(qv::ClassId id);

    int counted() const { return counted_; }
    // Count changes; nothing for an uncounted description. A description of a
    // recursive type changes its cycle's count instead. The release that ends
    // the last count deletes the description, or the whole cycle.
    void retain();
    void release();
    // The current count (the cycle's, for a description in one), for tests
    // and diagnostics.
    int32_t references() const;

private:
    friend class qv::TypeCycle;

    int counted_;
    std::atomic<int32_t> references_{0};
    // The recursive type this description is part of; null for most.
    qv::TypeCycle* cycle_ = nullptr;
};

class _Nembro_IDL_SimpleType : public _Nembro_IDL_BaseType {
public:
    _Nembro_IDL_SimpleType(int32_t kind, int counted) : _Nembro_IDL_BaseType(counted), kind_(kind) {}
    int32_t kind() const override { return kind_; }
    int32_t paramCount() const override { return 0; }
    _Nembro_TypeParam parameter(int32_t) const override { return _Nembro_TypeParam::none(); }
    int writeParams(_Nembro_Transport_OutStream&) const override { return 1; }
    int readParams(_Nembro_Transport_InStream&) override { return 1; }
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_SimpleType* cast(_Nembro_IDL_BaseType* type);

private:
    int32_t kind_;
};

class _Nembro_IDL_StringType : public _Nembro_IDL_BaseType {
public:
    explicit _Nembro_IDL_StringType(int counted) : _Nembro_IDL_StringType(0, counted) {}
    _Nembro_IDL_StringType(uint32_t bound, int counted) : _Nembro_IDL_BaseType(counted), bound_(bound) {}
    int32_t kind() const override { return qv::tk_string; }
    int32_t paramCount() const override { return 1; }
    _Nembro_TypeParam parameter(int32_t index) const override;
    int readParams(_Nembro_Transport_InStream& in) override;
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_StringType* cast(_Nembro_IDL_BaseType* type);
    // 0 for unbounded.
    uint32_t bound() const { return bound_; }

private:
    uint32_t bound_;
};

namespace qv {

// Descriptions named by a repository id and a name.
class IDL_NamedType : public _Nembro_IDL_BaseType {
public:
    const _Nembro_String& id() const { return id_; }
    const _Nembro_String& name() const { return name_; }

protected:
    IDL_NamedType(const _Nembro_String& id, const _Nembro_String& name, int counted)
        : _Nembro_IDL_BaseType(counted), id_(id), name_(name)
    {
    }

    _Nembro_String id_;
    _Nembro_String name_;
};

} // namespace qv

class _Nembro_IDL_ObjrefType : public qv::IDL_NamedType {
public:
    explicit _Nembro_IDL_ObjrefType(int counted) : _Nembro_IDL_ObjrefType({}, {}, counted) {}
    _Nembro_IDL_ObjrefType(const _Nembro_String& id, const _Nembro_String& name, int counted)
        : qv::IDL_NamedType(id, name, counted)
    {
    }
    int32_t kind() const override { return qv::tk_objref; }
    int32_t paramCount() const override { return 2; }
    _Nembro_TypeParam parameter(int32_t index) const override;
    int readParams(_Nembro_Transport_InStream& in) override;
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_ObjrefType* cast(_Nembro_IDL_BaseType* type);
    // The repository id of the interface `type` describes; nil when `type`
    // is no object-reference type.
    static _Nembro_String repositoryIdOf(const _Nembro_TypeRef& type);
};

namespace qv {

// The struct and exception descriptions: id, name and a list of named,
// typed members.
class IDL_MemberListType : public IDL_NamedType {
public:
    ~IDL_MemberListType() override;

    int32_t paramCount() const override { return ParamCount(3, 2, count_); }
    _Nembro_TypeParam parameter(int32_t index) const override;
    // The member arrays are made anew and owned; their room follows the
    // members as they arrive unless the stream vouches for the count.
    int readParams(_Nembro_Transport_InStream& in) override;
    void visitTypes(TypeRefVisitor& visitor) override;

    uint32_t memberCount() const { return count_; }
    // Member k's name and type; a nil string or nil reference for k at or past
    // the count.
    const _Nembro_String& memberName(uint32_t k) const;
    const _Nembro_TypeRef& memberType(uint32_t k) const;

    // Takes the two arrays as passed; both are owned when `owns` is non-zero.
    IDL_MemberListType(const _Nembro_String& id, const _Nembro_String& name, uint32_t count,
                               _Nembro_String* names, _Nembro_TypeRef* types, int counted, int owns);
    // Copies each referenced type into an array of its own; the names array is
    // owned when `ownsNames` is non-zero. The count is 0 when the copy could not
    // be allocated.
    IDL_MemberListType(const _Nembro_String& id, const _Nembro_String& name, uint32_t count,
                               _Nembro_String* names, const _Nembro_TypeRef* const* types, int counted,
                               int ownsNames);

private:
    // Room for `room` members, keeping those there; false without memory.
    bool growMembers(uint32_t room);

    uint32_t count_ = 0;
    _Nembro_String* names_ = nullptr;
    _Nembro_TypeRef* types_ = nullptr;
    int ownsNames_ = 0;
    int ownsTypes_ = 0;
};

} // namespace qv

class _Nembro_IDL_StructType : public qv::IDL_MemberListType {
public:
    explicit _Nembro_IDL_StructType(int counted)
        : qv::IDL_MemberListType({}, {}, 0, nullptr, static_cast<_Nembro_TypeRef*>(nullptr), counted, 0)
    {
    }
    using qv::IDL_MemberListType::IDL_MemberListType;
    int32_t kind() const override { return qv::tk_struct; }
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_StructType* cast(_Nembro_IDL_BaseType* type);
};

class _Nembro_IDL_ExceptType : public qv::IDL_MemberListType {
public:
    explicit _Nembro_IDL_ExceptType(int counted)
        : qv::IDL_MemberListType({}, {}, 0, nullptr, static_cast<_Nembro_TypeRef*>(nullptr), counted, 0)
    {
    }
    using qv::IDL_MemberListType::IDL_MemberListType;
    int32_t kind() const override { return qv::tk_except; }
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_ExceptType* cast(_Nembro_IDL_BaseType* type);
};

class _Nembro_IDL_UnionType : public qv::IDL_NamedType {
public:
    explicit _Nembro_IDL_UnionType(int counted);
    // Arrays as passed; names and labels owned under one flag, types under the
    // other, both set by `owns`.
    _Nembro_IDL_UnionType(const _Nembro_String& id, const _Nembro_String& name, const _Nembro_TypeRef& discriminator,
                          int32_t defaultIndex, uint32_t count, int32_t* labels, _Nembro_String* names,
                          _Nembro_TypeRef* types, int counted, int owns);
    ~_Nembro_IDL_UnionType() override;

    int32_t kind() const override { return qv::tk_union; }
    int32_t paramCount() const override { return qv::ParamCount(5, 3, count_); }
    _Nembro_TypeParam parameter(int32_t index) const override;
    // As the parameters, except that each label travels in the discriminator's
    // own kind; 0 for a discriminator kind without a label form.
    int writeParams(_Nembro_Transport_OutStream& out) const override;
    // The member arrays are made anew and owned, as for a struct; labels are
    // read in the discriminator's kind.
    int readParams(_Nembro_Transport_InStream& in) override;
    void visitTypes(qv::TypeRefVisitor& visitor) override;
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_UnionType* cast(_Nembro_IDL_BaseType* type);

    const _Nembro_TypeRef& discriminatorType() const { return discriminator_; }
    // The member that is the default case, -1 for none.
    int32_t defaultIndex() const { return defaultIndex_; }
    uint32_t memberCount() const { return count_; }
    // Member k's label (0 past the count), name and type (nil past the count).
    int32_t label(uint32_t k) const;
    const _Nembro_String& memberName(uint32_t k) const;
    const _Nembro_TypeRef& memberType(uint32_t k) const;

private:
    bool growMembers(uint32_t room);

    _Nembro_TypeRef discriminator_;
    int32_t defaultIndex_ = -1;
    uint32_t count_ = 0;
    _Nembro_String* names_ = nullptr;
    int32_t* labels_ = nullptr;
    _Nembro_TypeRef* types_ = nullptr;
    int ownsNamesAndLabels_ = 0;
    int ownsTypes_ = 0;
};

class _Nembro_IDL_EnumType : public qv::IDL_NamedType {
public:
    explicit _Nembro_IDL_EnumType(int counted) : _Nembro_IDL_EnumType({}, {}, 0, nullptr, counted, 0) {}
    // The names array as passed, owned when `owns` is non-zero.
    _Nembro_IDL_EnumType(const _Nembro_String& id, const _Nembro_String& name, uint32_t count, _Nembro_String* names,
                         int counted, int owns)
        : qv::IDL_NamedType(id, name, counted), count_(count), names_(names), owns_(owns)
    {
    }
    ~_Nembro_IDL_EnumType() override;

    int32_t kind() const override { return qv::tk_enum; }
    int32_t paramCount() const override { return qv::ParamCount(3, 1, count_); }
    _Nembro_TypeParam parameter(int32_t index) const override;
    // The names array is made anew and owned, as for a struct.
    int readParams(_Nembro_Transport_InStream& in) override;
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_EnumType* cast(_Nembro_IDL_BaseType* type);

    uint32_t memberCount() const { return count_; }
    // Enumerator k's name; nil past the count.
    const _Nembro_String& memberName(uint32_t k) const;

private:
    bool growMembers(uint32_t room);

    uint32_t count_;
    _Nembro_String* names_;
    int owns_;
};

namespace qv {

// The sequence and array descriptions: a bound (the length of an array) and an
// element type.
class IDL_ElementType : public _Nembro_IDL_BaseType {
public:
    int32_t paramCount() const override { return 2; }
    _Nembro_TypeParam parameter(int32_t index) const override;
    int readParams(_Nembro_Transport_InStream& in) override;
    void visitTypes(TypeRefVisitor& visitor) override { visitor.visit(element_); }
    // A sequence's bound (0 unbounded) or an array's length.
    uint32_t bound() const { return bound_; }
    const _Nembro_TypeRef& elementType() const { return element_; }

protected:
    IDL_ElementType(const _Nembro_TypeRef& element, uint32_t bound, int counted)
        : _Nembro_IDL_BaseType(counted), bound_(bound), element_(element)
    {
    }

private:
    uint32_t bound_;
    _Nembro_TypeRef element_;
};

} // namespace qv

class _Nembro_IDL_SequenceType : public qv::IDL_ElementType {
public:
    explicit _Nembro_IDL_SequenceType(int counted) : qv::IDL_ElementType({}, 0, counted) {}
    _Nembro_IDL_SequenceType(const _Nembro_TypeRef& element, uint32_t bound, int counted)
        : qv::IDL_ElementType(element, bound, counted)
    {
    }
    int32_t kind() const override { return qv::tk_sequence; }
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_SequenceType* cast(_Nembro_IDL_BaseType* type);
};

class _Nembro_IDL_ArrayType : public qv::IDL_ElementType {
public:
    explicit _Nembro_IDL_ArrayType(int counted) : qv::IDL_ElementType({}, 0, counted) {}
    _Nembro_IDL_ArrayType(const _Nembro_TypeRef& element, uint32_t length, int counted)
        : qv::IDL_ElementType(element, length, counted)
    {
    }
    int32_t kind() const override { return qv::tk_array; }
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_ArrayType* cast(_Nembro_IDL_BaseType* type);
};

// Aliases arise only from received type codes, so only the empty form exists.
class _Nembro_IDL_AliasType : public qv::IDL_NamedType {
public:
    explicit _Nembro_IDL_AliasType(int counted) : qv::IDL_NamedType({}, {}, counted) {}
    int32_t kind() const override { return qv::tk_alias; }
    int32_t paramCount() const override { return 3; }
    _Nembro_TypeParam parameter(int32_t index) const override;
    int readParams(_Nembro_Transport_InStream& in) override;
    void visitTypes(qv::TypeRefVisitor& visitor) override { visitor.visit(aliased_); }
    void* _castById(qv::ClassId id) override;
    static _Nembro_IDL_AliasType* cast(_Nembro_IDL_BaseType* type);
    const _Nembro_TypeRef& aliasedType() const { return aliased_; }

private:
    _Nembro_TypeRef aliased_;
};
