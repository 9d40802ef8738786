#include "protocol/scan2/client_stub.h"

namespace qv {
namespace {

// Stores a copy of a new system exception of `kind`, completed MAYBE.
void fail(_QVL_Environment& env, int32_t kind)
{
    _Nembro_SystemException raised(kind);
    env.setException(&raised, 0);
}

// The in-process road. A servant of this process is asked for its
// implementation of the interface; the driver generates no servant-side
// code, so no implementation can be called directly, and the call goes over
// the remote road in every case. A servant that is gone or has no
// implementation notes InvalidObjRef, which a successful remote call
// clears.
void throughServant(_Nembro_ServantBinding& binding, const _Nembro_TypeRef& interfaceType, _QVL_Environment& env)
{
    const ServantUse use(binding);
    _Nembro_Servant* servant = use.servant();
    if (servant == nullptr || servant->implementation(interfaceType, _QVL_Mapping::instance()) == nullptr)
        fail(env, _Nembro_SystemException::InvalidObjRef);
}

void remote(const _QVL_Object& target, _QVL_Environment& env, _Nembro_StdArgList<_QVL_Arg>& list,
            const StubCall& call)
{
    // User exceptions of a reply resolve through the registry; the device's
    // interfaces declare none of their own.
    _QVL_RepresentationList representations(_QVL_RepresentationList::registry(), _QVL_RepresentationList::Child);
    _QVL_Environment::RepresentationScope attached(env, representations);
    for (uint32_t i = 0; i < call.count; ++i)
        list.arg_at(i).set(call.names[i], call.params[i].mode, call.params[i].holder, qv::storage::Borrow);
    if (call.result != nullptr)
        list.resultArg().setUnnamed(qv::ArgOut, _Nembro_Value::fromULong(call.result), qv::storage::Borrow);
    _QVL_Request request(target, call.operation, &list, env);
    if (call.oneway) request.invokeOneway();
    else request.invoke();
}

// Any exception but a system exception is reported as Unknown, and a failed
// call answers 0 even when the reply's result was read before the failure.
void normalise(_QVL_Environment& env, uint32_t* result)
{
    _Nembro_ExceptionBase* held = env.exception();
    if (held == nullptr) return;
    if (_Nembro_SystemException::_narrowException(held) == nullptr) fail(env, _Nembro_SystemException::Unknown);
    if (result != nullptr) *result = 0;
}

} // namespace

void invokeStub(const _QVL_Object& target, const _Nembro_TypeRef& interfaceType, _QVL_Environment& env,
                _Nembro_StdArgList<_QVL_Arg>& list, const StubCall& call)
{
    const HeldLocality held(target._locality());
    const _Nembro_Locality& where = held.where();
    switch (where.kind) {
    case _Nembro_Locality::InProcess:
        throughServant(*where.binding, interfaceType, env);
        [[fallthrough]];
    case _Nembro_Locality::Remote:
        remote(target, env, list, call);
        normalise(env, call.result);
        break;
    case _Nembro_Locality::Gone:
        fail(env, _Nembro_SystemException::InvalidObjRef);
        break;
    default:
        fail(env, _Nembro_SystemException::Unknown);
        break;
    }
}

} // namespace qv
