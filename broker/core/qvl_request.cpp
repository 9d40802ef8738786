/*
 * Runs the ordinary invoke with the call info's oneway flag raised, restoring it for later calls.
 */
#include "broker/core/qvl_request.h"

#include "broker/core/call_components.h"
#include "broker/core/call_info.h"

void _QVL_Request::invokeOneway()
{
    _Nembro_CallDuration* duration = callInfo()->callDuration();
    if (duration == nullptr) return;
    int32_t before = duration->oneway;
    duration->oneway = 1;
    invoke();
    duration->oneway = before;
}
