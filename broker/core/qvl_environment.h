// The per-call environment of the language mapping, the last argument of every
// generated operation: one call info holding the call's exception, its
// duration and its binding policy.
#pragma once

#include <cstdint>

#include "broker/core/call_info.h"
#include "broker/core/qvl_time_val.h"

class _Nembro_ExceptionBase;
class _Nembro_RepresentationList;

class _QVL_Environment {
public:
    // No exception; a BindingPolicy that allows one re-bind and a CallDuration
    // that is not oneway.
    _QVL_Environment();
    _QVL_Environment(const _QVL_Environment&) = delete;
    _QVL_Environment& operator=(const _QVL_Environment&) = delete;
    // Destroys the call info and any exception it holds.
    virtual ~_QVL_Environment() = default;

    _Nembro_CallInfo& callInfo() { return *callInfo_; }
    const _Nembro_CallInfo& callInfo() const { return *callInfo_; }

    // The held exception, or null.
    _Nembro_ExceptionBase* exception() const { return callInfo_->exception(); }
    void clearException() { callInfo_->clearException(); }
    // Stores `exception`: Copy or Borrow a copy (the caller keeps its object),
    // Take the object itself; storing the one already held changes nothing. 1 when
    // stored, 0 when no memory was left for the component or the copy.
    int setException(_Nembro_ExceptionBase* exception, int32_t mode);
    // Copies the time into the CallDuration component. Nothing reads it back: it
    // bounds no call.
    void setTimeout(const _QVL_TimeVal& time);
    // Attaches `list` (not owned, null detaches) to the CallException component;
    // a reply that carries a user exception is resolved through it.
    void setRepresentations(_Nembro_RepresentationList* list);

    // The scan job client's status for the held exception, which is then
    // cleared: the status of a system exception's kind, NEMBRO_SYSTEM_EXCEPTION
    // for any other exception, NEMBRO_SUCCESS when none is held.
    uint32_t check_exception();

    // Attaches a list for the length of one call and puts back what was attached
    // before, so that no later call reads a list whose frame is gone.
    class RepresentationScope {
    public:
        RepresentationScope(_QVL_Environment& env, _Nembro_RepresentationList& list);
        RepresentationScope(const RepresentationScope&) = delete;
        RepresentationScope& operator=(const RepresentationScope&) = delete;
        ~RepresentationScope();

    private:
        _QVL_Environment& env_;
        _Nembro_RepresentationList* previous_;
    };

private:
    _Nembro_CallInfo* callInfo_;
    _Nembro_CallInfo own_;
};
