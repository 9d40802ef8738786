/*
 * Ties a servant to its id and binding record, each made on first demand and then reused. The
 * destructor detaches before it releases, so that others still holding the record find no servant
 * in it.
 */
#include "broker/core/nembro_servant.h"

#include <new>

#include "broker/core/nembro_servant_binding.h"
#include "broker/core/predefined_type_codes.h"
#include "broker/core/idl_types.h"
#include "broker/transport/os/os_mutex.h"

_Nembro_Servant::~_Nembro_Servant()
{
    if (binding_ == nullptr) return;
    binding_->detach();
    binding_->release();
}

int32_t _Nembro_Servant::servant_id()
{
    // 0 marks an id not yet drawn, since the counter starts at 1.
    if (id_ == 0) id_ = _Nembro_IdCounter();
    return id_;
}

_Nembro_ServantBinding* _Nembro_Servant::binding()
{
    if (binding_ == nullptr) {
        binding_ = new (std::nothrow) _Nembro_ServantBinding(this);
        if (binding_ != nullptr) binding_->retain();
    }
    return binding_;
}

int32_t _Nembro_Servant::_is_a(const _Nembro_TypeRef& type) const
{
    const _Nembro_String id = _Nembro_IDL_ObjrefType::repositoryIdOf(type);
    // A nil id must stop here: two nil strings compare equal, so it would match a servant whose
    // type_id is nil.
    if (id.is_null()) return 0;
    return id == type_id() || id == _Nembro_IDL_ObjrefType::repositoryIdOf(qv::ObjectTypeCode()) ? 1 : 0;
}

_Nembro_Implementation* _Nembro_Servant::implementation(const _Nembro_TypeRef&, const _Nembro_Mapping&)
{
    return nullptr;
}

int32_t _Nembro_IdCounter()
{
    static MSD_Mutex mutex;
    static const bool made = mutex.create() == 0;
    (void)made;
    static int32_t last = 0;
    MSD_MutexGuard guard(&mutex);
    return ++last;
}
