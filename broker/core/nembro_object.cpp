/*
 * Implements an object reference as a counted pointer to a reference record, where null is the nil
 * reference. Construction, assignment, reading and destruction keep one count per reference on
 * that record. A type question first finds out where the object lives: a servant in this process
 * is asked directly, and otherwise a request is built and sent. Failures travel in the call info,
 * since the answer 0 alone also means no.
 */
#include "broker/core/nembro_object.h"

#include "broker/core/call_components.h"
#include "broker/core/call_info.h"
#include "broker/core/idl_types.h"
#include "broker/core/impl_arg_list.h"
#include "broker/core/mapping.h"
#include "broker/core/nembro_request.h"
#include "broker/core/nembro_servant.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/servant_use.h"
#include "broker/core/system_exception.h"
#include "broker/core/value.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"
#include "broker/transport/framework/object_location.h"
#include "broker/transport/reference/iop_ior.h"

namespace {
qv::ClassMarker objectMarker;

// Leaves a new system exception of `kind` in `info` and answers 0.
int32_t fail(_Nembro_CallInfo& info, int32_t kind)
{
    _Nembro_SystemException exception(kind);
    info.setException(&exception, qv::storage::Copy);
    return 0;
}

// The servant's own answer, through a call held on its binding.
int32_t askServant(_Nembro_ServantBinding& binding, const _Nembro_TypeRef& type, _Nembro_CallInfo& info)
{
    ServantUse use(binding);
    _Nembro_Servant* servant = use.servant();
    // The servant is tested again because it can leave service after _locality has looked at it.
    if (servant == nullptr) return fail(info, _Nembro_SystemException::InvalidObjRef);
    // Clears what an earlier call left, so that an exception in the info afterwards belongs to
    // this question.
    info.clearException();
    return servant->_is_a(type) != 0 ? 1 : 0;
}

// The remote question: an "_is_a" request carrying the interface's
// repository id, whose boolean result the reply brings back.
int32_t askRemote(const _Nembro_Object& target, const _Nembro_TypeRef& type, _Nembro_CallInfo& info)
{
    static const _Nembro_BoundType& answerType = _Nembro_BoundType::basic(qv::tk_boolean);
    static const _Nembro_BoundType idType[] = {_Nembro_String::_staticBoundType()};
    static const _Nembro_String idName[] = {_Nembro_String("repository_id")};
    static const _Nembro_String operation("_is_a");
    static constexpr int32_t idMode[] = {qv::ArgIn};

    _Nembro_Impl_ArgList args(answerType, 1, idMode, idType, idName);
    // The flag is tested first because a list that failed has no arguments, and arg(0) would then
    // be the shared ErrorArg with an empty value.
    _Nembro_String* id = args.allocated() ? _Nembro_String::_narrowValue(args.arg(0).value()) : nullptr;
    if (id == nullptr) return fail(info, _Nembro_SystemException::MemoryAllocation);
    *id = _Nembro_IDL_ObjrefType::repositoryIdOf(type);

    // The request is given pointers to the argument list and the info, and the result is read from
    // the same list afterwards, so both have to outlive the call.
    _Nembro_Request request(target, operation, &args, &info);
    // Both tests are needed, as an exception in the info makes the result meaningless even when
    // invoke succeeds.
    if (!request.invoke() || info.exception() != nullptr) return 0;
    const auto* answer = static_cast<const int32_t*>(args.result().value().getBasicConst(qv::tk_boolean));
    return answer != nullptr && *answer != 0 ? 1 : 0;
}

} // namespace

// Adds a count of its own; the caller keeps the one it had.
_Nembro_Object::_Nembro_Object(_IOP_IOR* record) : binding_(record)
{
    if (binding_ != nullptr) binding_->_add_ref();
}

_Nembro_Object::_Nembro_Object(const _Nembro_String& text)
{
    // The parser's own count becomes this reference's.
    if (!_IOP_IOR::from_string(text, &binding_)) binding_ = nullptr;
}

_Nembro_Object& _Nembro_Object::operator=(const _Nembro_Object& other)
{
    // Comparing records rather than references covers self-assignment and also two references that
    // share one record, where the counts need no change.
    if (other.binding_ == binding_) return *this;
    if (other.binding_ != nullptr) other.binding_->_add_ref();
    if (binding_ != nullptr) binding_->_release();
    binding_ = other.binding_;
    return *this;
}

_Nembro_Object::~_Nembro_Object()
{
    if (binding_ != nullptr) binding_->_release();
}

_Nembro_Transport_ListeningPoint* _Nembro_Object::bound_listen_point() const
{
    if (binding_ == nullptr || binding_->client() == nullptr) return nullptr;
    return binding_->client()->bound_listen_point();
}

// An InProcess answer carries a count on the binding that the caller must give back, as _is_a does
// by wrapping it in HeldLocality.
_Nembro_Locality _Nembro_Object::_locality() const
{
    _Nembro_Locality where;
    if (binding_ == nullptr) return where;
    if (_Nembro_ServantBinding* servant = binding_->servant_binding()) {
        // A servant out of service answers Gone at once, without trying the location lookup below,
        // which is for records that have no servant binding.
        if (servant->deactivated() || servant->servant() == nullptr) return where;
        servant->retain();
        where.kind = _Nembro_Locality::InProcess;
        where.id = servant->servant()->servant_id();
        where.binding = servant;
        return where;
    }
    return classifyObjectLocation(binding_->object_id(), binding_->instance_id());
}

int32_t _Nembro_Object::_is_a(_Nembro_TypeRef type, _Nembro_CallInfo& info) const
{
    // Holds the binding's count until the answer is back, so the binding cannot vanish while the
    // servant is being asked.
    HeldLocality held(_locality());
    if (held.where().kind == _Nembro_Locality::InProcess) return askServant(*held.where().binding, type, info);
    // Gone comes this way too, not just Remote.
    return askRemote(*this, type, info);
}

int _Nembro_Object::_marshal(_Nembro_Transport_OutStream& out)
{
    return _IOP_IOR::marshal(out, binding_, _typeRef());
}

int _Nembro_Object::_unmarshal(_Nembro_Transport_InStream& in)
{
    // The old record is let go and the pointer cleared before reading, so a read that fails early
    // cannot leave a released record for the destructor to release again.
    if (binding_ != nullptr) binding_->_release();
    binding_ = nullptr;
    return _IOP_IOR::unmarshal(in, &binding_);
}

void* _Nembro_Object::_narrow(const _Nembro_BoundType&) { return nullptr; }

// The clone shares the record and adds a count to it; the record itself is not copied.
_Nembro_Value _Nembro_Object::_clone() const
{
    return _Nembro_Value::fromObject(new (std::nothrow) _Nembro_Object(*this));
}

void* _Nembro_Object::_castById(qv::ClassId id) { return id == classId() ? this : nullptr; }

const _Nembro_BoundType& _Nembro_Object::_staticBoundType()
{
    // With no factory given, the core mapping supplies its own, so a new value of this type starts
    // as a nil reference.
    static const _Nembro_BoundType bound = _Nembro_CoreMapping::instance().bindType(qv::ObjectTypeCode(), 0, nullptr);
    return bound;
}

qv::ClassId _Nembro_Object::classId() { return qv::ClassIdOf(objectMarker); }

_Nembro_Object* _Nembro_Object::_fromValue(const _Nembro_Value& value)
{
    // The cast back from void* is sound because _castById hands out a pointer of exactly this
    // class.
    return static_cast<_Nembro_Object*>(value.castById(classId()));
}
