// The per-call list of named components that travels with a request: the
// exception the call raised, its duration and oneway switch, and whether a
// failed call may re-bind once. The broker never throws; a failed call
// leaves its reason here.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"
#include "broker/core/storage_mode.h"
#include "broker/core/tx_type.h"

class _Nembro_CallException;
class _Nembro_CallDuration;
class _Nembro_BindingPolicy;
class _Nembro_ExceptionBase;

class _Nembro_CallInfo {
public:
    // A component shared by the entries that hold it; the last entry to let it
    // go deletes it when the call info made it.
    class Component : public BrokerAllocated {
    public:
        // `deleteWhenUnreferenced` 1 for components the call info made itself.
        explicit Component(int32_t deleteWhenUnreferenced) : deleteWhenUnreferenced_(deleteWhenUnreferenced) {}
        Component(const Component&) = delete;
        Component& operator=(const Component&) = delete;
        virtual ~Component() = default;

        // A new component of the same class and field values, deleted when its
        // last entry lets it go; null without memory.
        virtual Component* clone() const = 0;
        // This component as the class whose id `id` is, or null.
        virtual void* _castById(qv::ClassId id) = 0;

        // One more entry holds the component.
        void retain() { ++references_; }
        // One entry fewer; at none the component deletes itself when it is the
        // call info's own.
        void release();
        int32_t references() const { return references_; }
        int32_t deleteWhenUnreferenced() const { return deleteWhenUnreferenced_; }

    private:
        int32_t deleteWhenUnreferenced_;
        int32_t references_ = 0;
    };

    _Nembro_CallInfo() = default;
    _Nembro_CallInfo(const _Nembro_CallInfo&) = delete;
    _Nembro_CallInfo& operator=(const _Nembro_CallInfo&) = delete;
    // Destroys every entry, releasing its component.
    virtual ~_Nembro_CallInfo();

    // The component registered under `name`, or null.
    virtual Component* find(_Nembro_String name) const;
    // Registers `component` under `name` at the front of the list; with `take`
    // 0 a clone is registered in its place. 0 for a null component, a name
    // already present, or no memory (the list is then as it was, and a
    // component handed over with `take` 1 stays the caller's).
    virtual int add(_Nembro_String name, Component* component, int32_t take);
    // Unlinks and destroys the entry of `name`; 1 when found, 0 otherwise.
    virtual int remove(_Nembro_String name);

    // The CallException component, made and registered when absent; null
    // without memory.
    _Nembro_CallException* callException();
    // The held exception, or null.
    _Nembro_ExceptionBase* exception() const;
    // Deletes the held exception (the component stays); 1.
    int clearException();
    // Stores `exception` in the CallException component as its setException
    // does (Copy and Borrow a clone, Take the object itself); 0 when there is no
    // component or nothing could be stored.
    int setException(_Nembro_ExceptionBase* exception, int32_t mode);
    // The CallDuration component or null; callDuration makes it when absent
    // (null without memory).
    _Nembro_CallDuration* findCallDuration() const;
    _Nembro_CallDuration* callDuration();
    // The CallDuration's oneway flag, 0 without the component.
    int32_t onewayFlag() const;
    // The BindingPolicy component or null; bindingPolicy makes it when absent
    // (null without memory).
    _Nembro_BindingPolicy* findBindingPolicy() const;
    _Nembro_BindingPolicy* bindingPolicy();

private:
    struct Entry : BrokerAllocated {
        _Nembro_String name;
        Component* component = nullptr;
        Entry* next = nullptr;
    };
    template <class C>
    C* findAs() const;
    template <class C>
    C* getOrMake();

    Entry* head_ = nullptr;
};
