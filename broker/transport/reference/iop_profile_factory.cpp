/*
 * Keeps the process-wide table from tag to factory. A factory built with a tag enters itself there
 * and withdraws in its destructor. Look-ups answer null when there is no table or no entry for the
 * tag.
 */
#include "broker/transport/reference/iop_profile_factory.h"

#include "broker/core/module_init.h"
#include "broker/transport/reference/zolk_hash_table.h"
#include "broker/transport/reference/zolk_tag_key.h"
#include "broker/transport/transport_limits.h"

namespace {
// The registry: tag to factory, made at the first registration.
class _IOP_ProfileFactoryMap : public BrokerAllocated {
public:
    _IOP_ProfileFactoryMap() : table(kProfileTableBuckets, tagKeyHash, tagKeyDiffers) {}
    ZOLK_HashTableNC<ULONG, _IOP_ProfileFactory*> table;
};

_IOP_ProfileFactoryMap* registry = nullptr;
} // namespace

_IOP_ProfileFactory::_IOP_ProfileFactory(ULONG tag) : tag_(tag), registered_(true) { register_factory(tag, this); }

_IOP_ProfileFactory::~_IOP_ProfileFactory()
{
    if (registered_) unregister_factory(tag_, this);
}

void register_factory(ULONG tag, _IOP_ProfileFactory* factory)
{
    if (registry == nullptr) registry = new (std::nothrow) _IOP_ProfileFactoryMap;
    if (registry != nullptr) registry->table.set(tag, factory);
}

void unregister_factory(ULONG tag, _IOP_ProfileFactory* factory)
{
    // A factory F1 replaced by F2 under the same tag must not take F2 out when it is destroyed, so
    // the entry is compared first. A match also proves that registry is not null; once shutdown
    // has freed it, find_factory gives null and nothing is removed.
    if (factory != nullptr && find_factory(tag) == factory) registry->table.remove(tag, nullptr);
}

_IOP_ProfileFactory* find_factory(ULONG tag)
{
    _IOP_ProfileFactory* factory = nullptr;
    if (registry == nullptr || !registry->table.find(tag, &factory)) return nullptr;
    return factory;
}

void profileFactoryModuleCallback(int32_t phase)
{
    if (phase != _Nembro_ModuleInit::Shutdown) return;
    delete registry;
    registry = nullptr;
}
