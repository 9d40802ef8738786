// The profiles of one reference, in the order first read; no profile object
// stands twice, so a reference that carries one shared profile twice holds it
// once.
#pragma once

#include "broker/transport/reference/iop_profile.h"
#include "broker/transport/reference/zolk_list.h"

class _IOP_ProfileList : public ZOLK_ListNC<_IOP_Profile> {
public:
    _IOP_ProfileList() = default;
    // A copy element by element, each handle adding its reference.
    _IOP_ProfileList(const _IOP_ProfileList& other);

    // Whole lists are never merged into a reference's profiles: both refuse (0)
    // and change nothing.
    int32_t prepend_all(const ZOLK_List<_IOP_Profile>&) override { return 0; }
    int32_t append_all(const ZOLK_List<_IOP_Profile>&) override { return 0; }
    // 1 without change when the profile object is already in the list.
    int32_t prepend(const _IOP_Profile& profile) override;
    int32_t append(const _IOP_Profile& profile) override;
};
