// One invocation: a target reference, an operation name, an argument list and
// a call info. invoke binds the target's record to a transport on first use,
// hands the request to the bound client and, when the call failed with a
// system exception before any octet of it left (a dead connection), re-binds
// and sends it once more. A device must never carry out a call twice: what
// it answered, and any failure after the request went out, is final.
#pragma once

#include <cstdint>

#include "broker/core/nembro_object.h"
#include "broker/core/nembro_string.h"

class _Nembro_ArgList;
class _Nembro_CallInfo;

class _Nembro_Request {
public:
    // Copies the target (sharing its record) and the operation, with an empty
    // context; the argument list and the call info stay the caller's and must
    // outlive the request.
    _Nembro_Request(const _Nembro_Object& target, const _Nembro_String& operation, _Nembro_ArgList* arguments,
                    _Nembro_CallInfo* callInfo);
    // A request naming nothing yet, for init to fill.
    _Nembro_Request() = default;
    _Nembro_Request(const _Nembro_Request&) = delete;
    _Nembro_Request& operator=(const _Nembro_Request&) = delete;
    virtual ~_Nembro_Request() = default;

    // 0 when the request was not carried out (the reason left in the call
    // info, or none when the request has no call info); otherwise the transport client's result, 1 when a reply was read,
    // also one that carried an exception (then left in the call info).
    virtual int invoke();

    // Makes this the request of `operation` on `target` in `context` (the
    // repository id of the interface a stub of this process calls its
    // servant through; empty for a request that travels): the target and
    // both strings are copied (the target sharing its record, the old one
    // released), the two pointers stored as the constructor stores them.
    void init(const _Nembro_Object& target, const _Nembro_String& operation, const _Nembro_String& context,
              _Nembro_ArgList* arguments, _Nembro_CallInfo* callInfo);

    _Nembro_Object target() const { return target_; }
    _Nembro_String operation() const { return operation_; }
    _Nembro_String context() const { return context_; }
    _Nembro_ArgList* arguments() const { return arguments_; }
    _Nembro_CallInfo* callInfo() const { return callInfo_; }

    // Set by a transport client that failed the call before any octet of it
    // was written (its connection was dead, or the first write failed): the
    // device cannot have seen it, so invoke may send it once more on a new
    // binding. Never set once the request went out. Cleared when invoke starts.
    void setUnsent() { unsent_ = 1; }
    int32_t unsent() const { return unsent_; }

private:
    _Nembro_Object target_;
    _Nembro_String operation_;
    _Nembro_String context_;
    _Nembro_ArgList* arguments_ = nullptr;
    _Nembro_CallInfo* callInfo_ = nullptr;
    int32_t unsent_ = 0;
};
