/*
 * Keeps the components in a singly linked list with unique names, newest first. Typed accessors go
 * through findAs, which only looks, or getOrMake, which also creates and registers a missing
 * component. Entries hold references: add retains, while remove and the destructor release, and
 * the last release deletes components that were made with the delete flag.
 */
#include "broker/core/call_info.h"

#include <new>

#include "broker/core/call_components.h"

void _Nembro_CallInfo::Component::release()
{
    // The count stops at zero, so releasing a component that was never retained still reaches the
    // delete test below.
    if (references_ > 0) --references_;
    if (references_ == 0 && deleteWhenUnreferenced_ == 1) delete this;
}

_Nembro_CallInfo::~_Nembro_CallInfo()
{
    while (Entry* e = head_) {
        head_ = e->next;
        e->component->release();
        delete e;
    }
}

_Nembro_CallInfo::Component* _Nembro_CallInfo::find(_Nembro_String name) const
{
    for (Entry* e = head_; e; e = e->next) {
        if (e->name == name) return e->component;
    }
    return nullptr;
}

int _Nembro_CallInfo::add(_Nembro_String name, Component* component, int32_t take)
{
    if (!component || find(name)) return 0;
    Component* stored = take ? component : component->clone();
    if (!stored) return 0;
    Entry* e = new (std::nothrow) Entry;
    if (!e) {
        // The clone has no references yet, so this release deletes it; a component taken over is
        // left untouched for the caller.
        if (stored != component) stored->release();
        return 0;
    }
    e->name = name;
    e->component = stored;
    e->next = head_;
    head_ = e;
    stored->retain();
    return 1;
}

int _Nembro_CallInfo::remove(_Nembro_String name)
{
    // `link` addresses the pointer that leads to the entry, head_ or the previous entry's next, so
    // removing the first needs no special case.
    for (Entry** link = &head_; *link; link = &(*link)->next) {
        Entry* e = *link;
        if (e->name != name) continue;
        *link = e->next;
        e->component->release();
        delete e;
        return 1;
    }
    return 0;
}

template <class C>
C* _Nembro_CallInfo::findAs() const
{
    // Name and class must both match. A component of another class under this name gives null, and
    // getOrMake then fails too, because add refuses the taken name.
    return C::cast(find(C::componentName()));
}

template <class C>
C* _Nembro_CallInfo::getOrMake()
{
    if (C* found = findAs<C>()) return found;
    C* made = new (std::nothrow) C(1);
    if (!made) return nullptr;
    if (!add(C::componentName(), made, 1)) {
        // A failed add took no reference and left ownership here, so a direct delete is right.
        delete made;
        return nullptr;
    }
    return made;
}

_Nembro_CallException* _Nembro_CallInfo::callException() { return getOrMake<_Nembro_CallException>(); }

_Nembro_ExceptionBase* _Nembro_CallInfo::exception() const
{
    const _Nembro_CallException* c = findAs<_Nembro_CallException>();
    return c ? c->exception() : nullptr;
}

int _Nembro_CallInfo::clearException()
{
    if (_Nembro_CallException* c = findAs<_Nembro_CallException>()) c->clearException();
    return 1;
}

int _Nembro_CallInfo::setException(_Nembro_ExceptionBase* exception, int32_t mode)
{
    _Nembro_CallException* c = callException();
    return c ? c->setException(exception, mode) : 0;
}

_Nembro_CallDuration* _Nembro_CallInfo::findCallDuration() const { return findAs<_Nembro_CallDuration>(); }

_Nembro_CallDuration* _Nembro_CallInfo::callDuration() { return getOrMake<_Nembro_CallDuration>(); }

int32_t _Nembro_CallInfo::onewayFlag() const
{
    const _Nembro_CallDuration* d = findCallDuration();
    return d ? d->oneway : 0;
}

_Nembro_BindingPolicy* _Nembro_CallInfo::findBindingPolicy() const { return findAs<_Nembro_BindingPolicy>(); }

_Nembro_BindingPolicy* _Nembro_CallInfo::bindingPolicy() { return getOrMake<_Nembro_BindingPolicy>(); }
