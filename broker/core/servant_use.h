// A call on a servant of this process, held for its length: the locality
// result that named the servant, and the call's own count and usage slot on
// the servant's binding. Both go back when the call ends, on every path.
#pragma once

#include <cstdint>

#include "broker/core/nembro_locality.h"
#include "broker/core/nembro_servant_binding.h"

// A locality result whose count on its servant binding (if any) is given
// back when it goes.
class HeldLocality {
public:
    explicit HeldLocality(const _Nembro_Locality& where) : where_(where) {}
    ~HeldLocality() { _Nembro_ServantBinding::releaseHolder(where_); }
    HeldLocality(const HeldLocality&) = delete;
    HeldLocality& operator=(const HeldLocality&) = delete;

    const _Nembro_Locality& where() const { return where_; }

private:
    _Nembro_Locality where_;
};

// One call in progress on `binding`: a count on the record and one usage
// slot, ended through endUse, which deletes a servant taken out of service
// once no call uses it.
class ServantUse {
public:
    explicit ServantUse(_Nembro_ServantBinding& binding) : binding_(binding)
    {
        binding_.retain();
        use_ = binding_.beginUse(_Nembro_ServantBinding::pickSlot());
    }
    ~ServantUse() { binding_.endUse(use_); }
    ServantUse(const ServantUse&) = delete;
    ServantUse& operator=(const ServantUse&) = delete;

    // The servant to call; null when the binding has none or was taken out of
    // service, and the call must then fail with InvalidObjRef.
    _Nembro_Servant* servant() const { return use_ != 0 && !binding_.deactivated() ? binding_.servant() : nullptr; }

private:
    _Nembro_ServantBinding& binding_;
    int32_t use_ = 0;
};
