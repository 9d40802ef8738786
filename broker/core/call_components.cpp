/*
 * Implements the components a call info carries, each able to copy itself and to prove its class.
 * castFrom asks a component for a class id through _castById and gets null on a mismatch, so a
 * wrong class is never cast. The exception component owns what it holds: replacing, clearing and
 * destroying go through deleteException, and copies come from cloneException.
 */
#include "broker/core/call_components.h"

#include <new>

#include "broker/core/exception_face.h"
#include "broker/core/representation_list.h"
#include "broker/core/system_exception.h"

namespace {
// One marker per component class; classId() derives the id from it, so a shared marker would let
// castFrom treat one class as another.
qv::ClassMarker callExceptionMarker, callDurationMarker, bindingPolicyMarker;

// A clone of `exception` as an exception face, owned by the caller; null for
// null or without memory.
_Nembro_ExceptionBase* cloneException(const _Nembro_ExceptionBase* exception)
{
    if (!exception) return nullptr;
    _Nembro_Value copy = exception->_clone();
    _Nembro_ExceptionBase* face = _Nembro_ExceptionBase::_fromValue(copy);
    // Released only when the clone has no exception face; otherwise the object must live on behind
    // the returned pointer.
    if (!face) copy.release();
    return face;
}

void deleteException(_Nembro_ExceptionBase*& exception)
{
    qv::ReleaseValue(exception);
    // The parameter is a reference, so the member itself becomes null and a later clear or the
    // destructor cannot delete the object twice.
    exception = nullptr;
}

template <class C>
void* castTo(C* component, qv::ClassId id)
{
    return id == C::classId() ? component : nullptr;
}

template <class C>
C* castFrom(_Nembro_CallInfo::Component* component)
{
    // castTo made the void* from a C*, so casting back to C* yields the same valid pointer.
    return component ? static_cast<C*>(component->_castById(C::classId())) : nullptr;
}
} // namespace

_Nembro_CallException::~_Nembro_CallException() { deleteException(exception_); }

int _Nembro_CallException::setException(_Nembro_ExceptionBase* exception, int32_t mode)
{
    // Must come before the delete: otherwise Take would store, and Copy would clone, an object
    // that was just destroyed.
    if (exception == exception_) return 1;
    deleteException(exception_);
    switch (mode) {
    case qv::storage::Copy:
    // A null exception counts as success, since it leaves the component empty as asked; 0 means
    // that cloning a real exception failed.
    case qv::storage::Borrow: exception_ = cloneException(exception); return exception_ || !exception ? 1 : 0;
    case qv::storage::Take: exception_ = exception; return 1;
    default: return 0;
    }
}

void _Nembro_CallException::clearException() { deleteException(exception_); }

_Nembro_ExceptionBase* _Nembro_CallException::fromRepositoryId(const _Nembro_String& id, int32_t kind) const
{
    if (kind == SystemExceptionId) {
        _Nembro_Value made = _Nembro_SystemException::fromId(id);
        return _Nembro_SystemException::_narrowValue(made);
    }
    return representations_ ? representations_->findException(id) : nullptr;
}

_Nembro_CallInfo::Component* _Nembro_CallException::clone() const
{
    // The copy is made with 1 even if this component was made with 0, so its last release deletes
    // it.
    _Nembro_CallException* copy = new (std::nothrow) _Nembro_CallException(1);
    if (!copy) return nullptr;
    copy->representations_ = representations_;
    copy->exception_ = cloneException(exception_);
    // A copy that lost its exception would look like a successful call, so the whole clone fails
    // instead.
    if (exception_ && !copy->exception_) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void* _Nembro_CallException::_castById(qv::ClassId id) { return castTo(this, id); }
qv::ClassId _Nembro_CallException::classId() { return qv::ClassIdOf(callExceptionMarker); }
_Nembro_CallException* _Nembro_CallException::cast(_Nembro_CallInfo::Component* c) { return castFrom<_Nembro_CallException>(c); }

const _Nembro_String& _Nembro_CallException::componentName()
{
    static const _Nembro_String name("CallException");
    return name;
}

_Nembro_CallInfo::Component* _Nembro_CallDuration::clone() const
{
    _Nembro_CallDuration* copy = new (std::nothrow) _Nembro_CallDuration(1);
    if (!copy) return nullptr;
    copy->seconds = seconds;
    copy->subSeconds = subSeconds;
    copy->oneway = oneway;
    return copy;
}

void* _Nembro_CallDuration::_castById(qv::ClassId id) { return castTo(this, id); }
qv::ClassId _Nembro_CallDuration::classId() { return qv::ClassIdOf(callDurationMarker); }
_Nembro_CallDuration* _Nembro_CallDuration::cast(_Nembro_CallInfo::Component* c) { return castFrom<_Nembro_CallDuration>(c); }

const _Nembro_String& _Nembro_CallDuration::componentName()
{
    static const _Nembro_String name("CallDuration");
    return name;
}

_Nembro_CallInfo::Component* _Nembro_BindingPolicy::clone() const
{
    _Nembro_BindingPolicy* copy = new (std::nothrow) _Nembro_BindingPolicy(1);
    if (!copy) return nullptr;
    copy->rebind = rebind;
    return copy;
}

void* _Nembro_BindingPolicy::_castById(qv::ClassId id) { return castTo(this, id); }
qv::ClassId _Nembro_BindingPolicy::classId() { return qv::ClassIdOf(bindingPolicyMarker); }
_Nembro_BindingPolicy* _Nembro_BindingPolicy::cast(_Nembro_CallInfo::Component* c) { return castFrom<_Nembro_BindingPolicy>(c); }

const _Nembro_String& _Nembro_BindingPolicy::componentName()
{
    static const _Nembro_String name("BindingPolicy");
    return name;
}
