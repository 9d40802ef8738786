// The request that generated client code builds on its stack for each remote
// call, from a language-mapping reference and an environment.
#pragma once

#include "broker/core/nembro_request.h"
#include "broker/core/qvl_environment.h"
#include "broker/core/qvl_object.h"

class _QVL_Request : public _Nembro_Request {
public:
    // The environment's call info carries the call; both it and `arguments`
    // must outlive the request.
    _QVL_Request(const _QVL_Object& target, const _Nembro_String& operation, _Nembro_ArgList* arguments,
                 _QVL_Environment& environment)
        : _Nembro_Request(target, operation, arguments, &environment.callInfo())
    {
    }

    // invoke with the CallDuration oneway flag set, which is put back to its
    // earlier value afterwards; nothing is sent when the component cannot be
    // made.
    void invokeOneway();
};
