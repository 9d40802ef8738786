/*
 * Finds or makes the shared record for a set of profiles and counts its holders. A new record
 * enters a bare pointer to itself in the record lists of its profiles, and a search reads the list
 * of the first profile only. The last release takes the record out of those lists under the record
 * lock before deleting it.
 */
#include "broker/transport/reference/iop_ior.h"

#include "broker/core/module_init.h"
#include "broker/transport/framework/nembro_transport_rpc_client.h"

MSD_Mutex& _IOP_IOR::iorLock()
{
    static MSD_Mutex lock;
    return lock;
}

void iorLockModuleCallback(int32_t phase)
{
    if (phase == _Nembro_ModuleInit::StartUp) {
        if (_IOP_IOR::iorLock().create() != QVOS_OK) _Nembro_ModuleInit::startUpFailed();
    }
    else if (phase == _Nembro_ModuleInit::Shutdown)
        _IOP_IOR::iorLock().destroy();
}

_IOP_IOR::_IOP_IOR(const _Nembro_String& typeId, const _IOP_ProfileList& profiles)
    : typeId_(typeId), profiles_(profiles)
{
    // A profile whose record list has no room just cannot lead a later search
    // to this record; the record itself is sound.
    ZOLK_ListIter<_IOP_Profile> walk(&profiles_);
    for (_IOP_Profile* profile = nullptr; walk.get_ptr(&profile); walk.next()) (*profile)->records().append(this);
}

_IOP_IOR::~_IOP_IOR()
{
    set_client(nullptr);
    instanceId_ = _Nembro_String();
}

// profiles_ keeps its handles here, so the profiles outlive this walk; they are released when the
// record is destroyed.
void _IOP_IOR::leaveProfiles()
{
    ZOLK_ListIter<_IOP_Profile> walk(&profiles_);
    for (_IOP_Profile* profile = nullptr; walk.get_ptr(&profile); walk.next()) (*profile)->records().remove(this);
}

void _IOP_IOR::_add_ref()
{
    MSD_MutexGuard guard(&iorLock());
    count_.fetch_add(1, std::memory_order_relaxed);
}

void _IOP_IOR::_release()
{
    {
        MSD_MutexGuard guard(&iorLock());
        // fetch_sub gives the count before the subtraction: 2 means one holder remains, 1 that
        // this was the last.
        if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        // Out of the profiles' lists before the lock goes, so that no search
        // meets a record whose count is 0.
        leaveProfiles();
    }
    delete this;
}

void _IOP_IOR::set_client(_Nembro_Transport_RPC_Client* client)
{
    if (client != nullptr) client->_add_ref();
    if (client_ != nullptr) client_->_release();
    client_ = client;
}

_Nembro_String _IOP_IOR::instance_id() const
{
    MSD_MutexGuard guard(&iorLock());
    // The result is copied before the guard is destroyed, so the copy is made under the lock.
    return instanceId_;
}

_Nembro_String _IOP_IOR::object_id() const
{
    MSD_MutexGuard guard(&iorLock());
    return objectId_;
}

void _IOP_IOR::set_instance_id(const _Nembro_String& id)
{
    MSD_MutexGuard guard(&iorLock());
    instanceId_ = id;
}

void _IOP_IOR::set_object_id(const _Nembro_String& id)
{
    MSD_MutexGuard guard(&iorLock());
    objectId_ = id;
}

// Order does not count: {P, Q} equals {Q, P}. Since a profile list refuses duplicates, equal
// counts and every profile of a found in b are enough; no second pass from b to a is needed.
int32_t _IOP_IOR::equal_profiles(const _IOP_ProfileList& a, const _IOP_ProfileList& b)
{
    if (&a == &b) return 1;
    if (a.count() != b.count()) return 0;
    _IOP_ProfileIter walk(const_cast<_IOP_ProfileList*>(&a), 1, 0);
    for (_IOP_Profile* profile = nullptr; walk.get_ptr(&profile); walk.next())
        if (!b.contains(*profile)) return 0;
    return 1;
}

_IOP_IOR* _IOP_IOR::find_or_create(const _Nembro_String& typeId, const _IOP_ProfileList& profiles)
{
    _IOP_Profile first;
    if (!profiles.first(&first)) return nullptr;
    MSD_MutexGuard guard(&iorLock());
    // A matching record must carry the first profile too, so that profile's list is the only one
    // to search.
    ZOLK_ListIter<void*> walk(&first->records());
    for (void* entry = nullptr; walk.get(&entry); walk.next()) {
        auto* record = static_cast<_IOP_IOR*>(entry);
        const bool typesMatch = typeId.is_null() || record->typeId_.is_null() || record->typeId_ == typeId;
        if (!typesMatch || !equal_profiles(record->profiles_, profiles)) continue;
        // Counted directly, since _add_ref would take the lock already held here.
        record->count_.fetch_add(1, std::memory_order_relaxed);
        return record;
    }
    return new (std::nothrow) _IOP_IOR(typeId, profiles);
}
