// The three components a call info holds: the exception a call raised (and the
// list that turns a received user-exception id into an object), the call's
// duration with its oneway switch, and the binding policy.
#pragma once

#include <cstdint>

#include "broker/core/call_info.h"
#include "broker/core/nembro_string.h"
#include "broker/core/storage_mode.h"

class _Nembro_ExceptionBase;
class _Nembro_RepresentationList;

class _Nembro_CallException : public _Nembro_CallInfo::Component {
public:
    // What fromRepositoryId is asked to make.
    enum IdKind : int32_t { UserExceptionId = 1, SystemExceptionId = 2 };

    explicit _Nembro_CallException(int32_t deleteWhenUnreferenced = 1) : Component(deleteWhenUnreferenced) {}
    // Deletes the held exception.
    ~_Nembro_CallException() override;

    // Storing the exception already held changes nothing. Otherwise the held one
    // is deleted; Copy and Borrow store a clone, Take the object itself (now
    // owned), any other mode nothing. 1 when the component then holds what was
    // asked, 0 when a clone could not be made or the mode is unknown.
    int setException(_Nembro_ExceptionBase* exception, int32_t mode);
    void clearException();
    _Nembro_ExceptionBase* exception() const { return exception_; }

    // The list consulted for user-exception ids; not owned, null for none.
    void setRepresentations(_Nembro_RepresentationList* list) { representations_ = list; }
    _Nembro_RepresentationList* representations() const { return representations_; }

    // A new exception for repository id `id`, owned by the caller: SystemExceptionId
    // makes the system exception of that id; any other kind asks the attached
    // list.
    // Null when the id is unknown or no list is attached.
    _Nembro_ExceptionBase* fromRepositoryId(const _Nembro_String& id, int32_t kind) const;

    // Shares the list and clones the held exception.
    Component* clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
    // `component` as a CallException, or null.
    static _Nembro_CallException* cast(_Nembro_CallInfo::Component* component);
    // "CallException", built once.
    static const _Nembro_String& componentName();

private:
    _Nembro_RepresentationList* representations_ = nullptr;
    _Nembro_ExceptionBase* exception_ = nullptr;
};

// Time parts of 100000 to the second, as _QVL_TimeVal keeps them. No part of the
// broker reads the time back: only the oneway flag steers a call.
class _Nembro_CallDuration : public _Nembro_CallInfo::Component {
public:
    explicit _Nembro_CallDuration(int32_t deleteWhenUnreferenced = 1) : Component(deleteWhenUnreferenced) {}

    uint32_t seconds = 0;
    uint32_t subSeconds = 0;
    // 1: the request is sent without waiting for a reply.
    int32_t oneway = 0;

    Component* clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
    static _Nembro_CallDuration* cast(_Nembro_CallInfo::Component* component);
    // "CallDuration", built once.
    static const _Nembro_String& componentName();
};

class _Nembro_BindingPolicy : public _Nembro_CallInfo::Component {
public:
    explicit _Nembro_BindingPolicy(int32_t deleteWhenUnreferenced = 1) : Component(deleteWhenUnreferenced) {}

    // 1: a call that failed with a system exception may re-bind once.
    int32_t rebind = 0;

    Component* clone() const override;
    void* _castById(qv::ClassId id) override;
    static qv::ClassId classId();
    static _Nembro_BindingPolicy* cast(_Nembro_CallInfo::Component* component);
    // "BindingPolicy", built once.
    static const _Nembro_String& componentName();
};
