/*
 * Carries the exception and settings of one call and turns the exception into a status. The state
 * lives in components of own_, reached through callInfo_, and a setting is skipped when its
 * component is null. A failed call leaves its exception here until check_exception maps and clears
 * it, so a second check reports success.
 */
#include "broker/core/qvl_environment.h"

#include <iterator>

#include "broker/core/call_components.h"
#include "broker/core/nembro_status.h"
#include "broker/core/system_exception.h"

namespace {
// The status of each system-exception kind, indexed by kind.
constexpr uint32_t kStatusByKind[] = {
    NEMBRO_SYSTEM_EXCEPTION,   // Unknown
    NEMBRO_BAD_PARAMETER,      // BadParameter
    NEMBRO_COMM_FAILURE,       // CommunicationFailure
    NEMBRO_INVALID_OBJREF,     // InvalidObjRef
    NEMBRO_NONEXISTENT_OBJECT, // NonexistentObject
    NEMBRO_SYSTEM_EXCEPTION,   // Internal
    NEMBRO_SYSTEM_EXCEPTION,   // Marshaling
    NEMBRO_SYSTEM_EXCEPTION,   // BadOperation
    NEMBRO_SYSTEM_EXCEPTION,   // NoResponse
    NEMBRO_SYSTEM_EXCEPTION,   // Transient
    NEMBRO_SYSTEM_EXCEPTION,   // MemoryAllocation
    NEMBRO_NO_PERMISSION,      // NoPermission
    NEMBRO_SYSTEM_EXCEPTION,   // SystemException
};
// The rows cover kinds 0 to 12, and a kind added without a row stops the build. A wrong row order
// would go unnoticed, so it must follow the kind numbers.
static_assert(std::size(kStatusByKind) == _Nembro_SystemException::kKindCount);

// Checked before indexing: a kind read from the wire may be any number.
uint32_t statusOfKind(int32_t kind)
{
    return kind >= 0 && kind < _Nembro_SystemException::kKindCount ? kStatusByKind[kind] : NEMBRO_SYSTEM_EXCEPTION;
}
} // namespace

// The pointer is set before own_ is constructed, because it is declared first; it is not used
// until the body, when own_ exists.
_QVL_Environment::_QVL_Environment() : callInfo_(&own_)
{
    callInfo_->clearException();
    if (_Nembro_BindingPolicy* policy = callInfo_->bindingPolicy()) policy->rebind = 1;
    if (_Nembro_CallDuration* duration = callInfo_->callDuration()) duration->oneway = 0;
}

int _QVL_Environment::setException(_Nembro_ExceptionBase* exception, int32_t mode)
{
    return callInfo_->setException(exception, mode);
}

void _QVL_Environment::setTimeout(const _QVL_TimeVal& time)
{
    if (_Nembro_CallDuration* duration = callInfo_->callDuration()) time.get(duration->seconds, duration->subSeconds);
}

void _QVL_Environment::setRepresentations(_Nembro_RepresentationList* list)
{
    if (_Nembro_CallException* c = callInfo_->callException()) c->setRepresentations(list);
}

uint32_t _QVL_Environment::check_exception()
{
    _Nembro_ExceptionBase* held = exception();
    uint32_t status = NEMBRO_SUCCESS;
    if (const _Nembro_SystemException* system = _Nembro_SystemException::_narrowException(held))
        status = statusOfKind(system->minor());
    else if (held)
        status = NEMBRO_SYSTEM_EXCEPTION;
    // Cleared last, because the status is read from the held exception: a minor() of 2 gives
    // NEMBRO_COMM_FAILURE.
    clearException();
    return status;
}

_QVL_Environment::RepresentationScope::RepresentationScope(_QVL_Environment& env, _Nembro_RepresentationList& list)
    : env_(env), previous_(nullptr)
{
    // With no CallException component found, previous_ stays null and the destructor simply
    // detaches the list.
    if (const _Nembro_CallException* c = _Nembro_CallException::cast(
            env_.callInfo().find(_Nembro_CallException::componentName())))
        previous_ = c->representations();
    env_.setRepresentations(&list);
}

// Nested scopes must end in reverse order, or an outer list would be replaced by one already gone.
_QVL_Environment::RepresentationScope::~RepresentationScope() { env_.setRepresentations(previous_); }
