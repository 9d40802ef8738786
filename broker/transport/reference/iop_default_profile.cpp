/*
 * Makes and shares the profiles of tags that have no registered factory. A request takes the
 * profile lock and looks up the tag's table, then the body in it; only a miss builds a new
 * profile, whose constructor enters it in the tables. The tables hold bare pointers and take no
 * reference, so the destructor withdraws the profile's entry itself. Construction and destruction
 * both rely on the caller holding the profile lock.
 */
#include "broker/transport/reference/iop_default_profile.h"

#include "broker/transport/reference/zolk_hash_table.h"
#include "broker/transport/reference/zolk_tag_key.h"
#include "broker/transport/transport_limits.h"

namespace {
// Bodies of equal length hash alike, so two different bodies of 40 octets are told apart only by
// bodiesDiffer.
uint32_t bodyLength(const _IOP_OctetSeq* body) { return body->length(); }
int32_t bodiesDiffer(const _IOP_OctetSeq* a, const _IOP_OctetSeq* b) { return a->compare(*b); }

// One tag's bodies, keyed by a pointer to each profile's own body field.
class _IOP_DefaultProfileDataMap : public BrokerAllocated {
public:
    _IOP_DefaultProfileDataMap() : table(kProfileTableBuckets, bodyLength, bodiesDiffer) {}
    ZOLK_HashTableNC<const _IOP_OctetSeq*, _IOP_DefaultProfile*> table;
};

// Tag to that tag's bodies; made on first use and kept until the process ends.
class _IOP_DefaultProfileTagMap {
public:
    _IOP_DefaultProfileTagMap() : table(kProfileTableBuckets, tagKeyHash, tagKeyDiffers) {}
    ~_IOP_DefaultProfileTagMap()
    {
        ZOLK_ListNC<ZOLK_HashNode<ULONG, _IOP_DefaultProfileDataMap*>*>* all = table.entries();
        if (all == nullptr) return;
        ZOLK_HashNode<ULONG, _IOP_DefaultProfileDataMap*>* node = nullptr;
        while (all->remove_first(&node)) delete node->value;
        delete all;
    }
    ZOLK_HashTableNC<ULONG, _IOP_DefaultProfileDataMap*> table;

    _IOP_DefaultProfileDataMap* bodiesOf(ULONG tag)
    {
        _IOP_DefaultProfileDataMap* bodies = nullptr;
        return table.find(tag, &bodies) ? bodies : nullptr;
    }

    static _IOP_DefaultProfileTagMap& instance()
    {
        static _IOP_DefaultProfileTagMap map;
        return map;
    }
};

qv::ClassMarker defaultProfileMarker;
} // namespace

_IOP_DefaultProfile* _IOP_DefaultProfile::find_or_create(ULONG tag, const _IOP_OctetSeq& body)
{
    // Held from the look-up to the entry made by the constructor; otherwise two threads could both
    // miss and build two profiles for one body.
    MSD_MutexGuard guard(&profileLock());
    if (_IOP_DefaultProfileDataMap* bodies = _IOP_DefaultProfileTagMap::instance().bodiesOf(tag)) {
        _IOP_DefaultProfile* shared = nullptr;
        if (bodies->table.find(&body, &shared)) {
            shared->_add_ref();
            return shared;
        }
    }
    return new (std::nothrow) _IOP_DefaultProfile(tag, body);
}

_IOP_DefaultProfile::_IOP_DefaultProfile(ULONG tag, const _IOP_OctetSeq& body) : _IOP_ProfileBase(tag), body_(body)
{
    // A profile that finds no room in the tables is still a valid profile;
    // it is merely not shared.
    _IOP_DefaultProfileTagMap& tags = _IOP_DefaultProfileTagMap::instance();
    _IOP_DefaultProfileDataMap* bodies = tags.bodiesOf(tag);
    if (bodies == nullptr) {
        bodies = new (std::nothrow) _IOP_DefaultProfileDataMap;
        if (bodies == nullptr) return;
        if (!tags.table.insert(tag, bodies)) {
            delete bodies;
            return;
        }
    }
    // The key is this profile's own body_, not the caller's body, which may be gone while the
    // entry still stands.
    bodies->table.insert(&body_, this);
}

_IOP_DefaultProfile::~_IOP_DefaultProfile()
{
    _IOP_DefaultProfileTagMap& tags = _IOP_DefaultProfileTagMap::instance();
    _IOP_DefaultProfileDataMap* bodies = tags.bodiesOf(tag());
    if (bodies == nullptr) return;
    // Only this profile's own entry: an unshared twin must not take its
    // sibling out of the table.
    _IOP_DefaultProfile* entered = nullptr;
    if (bodies->table.find(&body_, &entered) && entered == this) bodies->table.remove(&body_, nullptr);
    // With two bodies under one tag, the first to go leaves a count of 1 and the table stays; the
    // second brings it to 0, and the tag's entry goes before the table it points to is deleted.
    if (bodies->table.count() == 0) {
        tags.table.remove(tag(), nullptr);
        delete bodies;
    }
}

void* _IOP_DefaultProfile::_castById(qv::ClassId id) { return id == classId() ? this : nullptr; }

qv::ClassId _IOP_DefaultProfile::classId() { return qv::ClassIdOf(defaultProfileMarker); }

// Built through the base's default constructor, so registered_ stays false and its destructor
// leaves the registry alone.
_IOP_DefaultProfileFactory& _IOP_DefaultProfileFactory::instance()
{
    static _IOP_DefaultProfileFactory factory;
    return factory;
}
