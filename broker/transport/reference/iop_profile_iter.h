// A walk over a reference's profiles: every profile, or in list order only
// those of one tag.
#pragma once

#include <cstdint>

#include "broker/transport/reference/iop_profile_list.h"
#include "broker/transport/reference/zolk_list_iter.h"
#include "platform/windows_types.h"

class _IOP_ProfileIter : public ZOLK_ListIter<_IOP_Profile> {
public:
    // Stands on the first profile visited (off the end when there is none).
    // With `all` 0 only profiles whose tag is `tag` are visited. The list must
    // outlive the walk.
    _IOP_ProfileIter(_IOP_ProfileList* list, int32_t all, ULONG tag);

    // Both answer whether the walk stood on a profile before the move, and
    // then stop on the next (previous) profile visited or off the end.
    int32_t next() override;
    int32_t previous() override;

private:
    // Moves forward (or back) until the walk stands on a profile of the tag
    // or off the end.
    void skipOtherTags(bool forward);

    int32_t all_;
    ULONG tag_;
};
