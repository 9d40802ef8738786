// The servants this process serves, by object id. The driver serves no
// objects, so in it the table stays empty and every look-up finds nothing.
#pragma once

#include <cstdint>

#include "broker/core/nembro_string.h"

class _Nembro_Servant;

struct ActiveServantEntry {
    _Nembro_String objectId;
    _Nembro_Servant* servant = nullptr;
    // Non-zero once the servant is out of service.
    int16_t inactive = 0;
};

// The entry of `objectId` when it is present and in service, else null. The
// entry stays valid until it is removed.
ActiveServantEntry* findActiveServant(const _Nembro_String& objectId);
// Enters `servant` under `objectId` (not owned); 0 when the id is taken or
// no memory is left.
int addActiveServant(const _Nembro_String& objectId, _Nembro_Servant* servant);
// Takes the entry of `objectId` out; 0 when there is none.
int removeActiveServant(const _Nembro_String& objectId);
