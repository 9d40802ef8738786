/*
 * Answers a value's questions about its members from its type code, and moves the members to and
 * from a stream in index order. Each question fetches the member list anew through memberList()
 * and falls back to an empty answer when that gives null. The addressable form supplies the step
 * for one member, through a view where there is one.
 */
#include "broker/core/member_list_face.h"

#include "broker/core/idl_types.h"
#include "broker/core/member_io.h"

namespace qv {

_Nembro_String MemberListBase::repositoryId() const
{
    const IDL_MemberListType* t = memberList();
    return t ? t->id() : _Nembro_String();
}

_Nembro_String MemberListBase::typeName() const
{
    const IDL_MemberListType* t = memberList();
    return t ? t->name() : _Nembro_String();
}

uint32_t MemberListBase::memberCount() const
{
    const IDL_MemberListType* t = memberList();
    return t ? t->memberCount() : 0;
}

_Nembro_TypeRef MemberListBase::memberType(uint32_t index) const
{
    const IDL_MemberListType* t = memberList();
    return t ? t->memberType(index) : _Nembro_TypeRef();
}

_Nembro_String MemberListBase::memberName(uint32_t index) const
{
    const IDL_MemberListType* t = memberList();
    return t ? t->memberName(index) : _Nembro_String();
}

int MemberListBase::_marshal(_Nembro_Transport_OutStream& out)
{
    // With a type code of another kind the count is 0, so this answers 1 and writes nothing. If
    // the second of three members fails, the first is already in the stream and the third is not
    // tried.
    const uint32_t count = memberCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!marshalMember(i, out)) return 0;
    }
    return 1;
}

int MemberListBase::_unmarshal(_Nembro_Transport_InStream& in)
{
    const uint32_t count = memberCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (!unmarshalMember(i, in)) return 0;
    }
    return 1;
}

// The empty answer sends unmarshalMember down the path that makes a new member and stores it.
_Nembro_Value AddressableMembers::memberRef(uint32_t) { return {}; }

int AddressableMembers::marshalMember(uint32_t index, _Nembro_Transport_OutStream& out)
{
    return WriteView(getMember(index), memberType(index), out);
}

int AddressableMembers::unmarshalMember(uint32_t index, _Nembro_Transport_InStream& in)
{
    // When memberRef gives a view, setMember is not called at all.
    return ReadInPlaceOrMake(*this, memberRef(index), memberType(index), in,
                             [&](const _Nembro_Value& made) { return setMember(index, made, storage::Take); });
}

} // namespace qv
