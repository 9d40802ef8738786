/*
 * Makes objects from repository ids by searching a list's own entries in the order they were
 * added, then its parent. findException and boundTypeFor both go through create, so each must
 * release an object it does not hand on.
 */
#include "broker/core/representation_list.h"

#include "broker/core/exception_face.h"
#include "broker/core/idl_types.h"

_Nembro_ExceptionBase* _Nembro_RepresentationList::findException(const _Nembro_String& id) const
{
    _Nembro_Value made;
    create(made, id);
    _Nembro_ExceptionBase* exception = _Nembro_ExceptionBase::_fromValue(made);
    if (!exception) made.release();
    return exception;
}

_QVL_RepresentationList::_QVL_RepresentationList(const _QVL_RepresentationList& other, int32_t mode)
{
    if (mode == Copy) {
        entries_ = other.entries_;
        parent_ = other.parent_;
    } else {
        // Only the pointer is kept, so entries added to the parent later are found too.
        parent_ = &other;
    }
}

_Nembro_Value& _QVL_RepresentationList::create(_Nembro_Value& out, const _Nembro_String& id) const
{
    const uint32_t n = entries_.length();
    for (uint32_t i = 0; i < n; ++i) {
        const TaggedRep& entry = entries_[i];
        // A match ends the search even when newValue makes nothing; the parent is not asked then.
        if (entry.repositoryId == id) return entry.boundType.newValue(out);
    }
    if (parent_) return parent_->create(out, id);
    out.clear();
    return out;
}

bool _QVL_RepresentationList::boundTypeFor(_Nembro_BoundType& out, const _Nembro_TypeRef& exceptionType) const
{
    const _Nembro_IDL_ExceptType* type = _Nembro_IDL_ExceptType::cast(exceptionType.type());
    if (!type) return false;
    _Nembro_Value made;
    create(made, type->id());
    const _Nembro_TxType* instance = made.object();
    // The bound type is copied out before the release; afterwards instance is only compared with
    // null.
    if (instance) out = instance->_boundType();
    made.release();
    return instance != nullptr;
}

int _QVL_RepresentationList::add(const _Nembro_String& id, const _Nembro_BoundType& boundType)
{
    return entries_.append(TaggedRep{id, boundType}) == MS_Seq<TaggedRep>::kNoIndex ? 0 : 1;
}

void _QVL_RepresentationList::clear() { entries_.length(0); }

_QVL_RepresentationList& _QVL_RepresentationList::registry()
{
    static _QVL_RepresentationList list;
    return list;
}
