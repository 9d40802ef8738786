// Where a reference's object lives, as a locality query answers it.
#pragma once

#include <cstdint>

class _Nembro_ServantBinding;

struct _Nembro_Locality {
    enum Kind : int32_t { Gone = 1, InProcess = 2, Remote = 3 };
    // Gone covers the nil reference and a servant taken out of service.
    int32_t kind = Gone;
    // InProcess: the servant's id; else 0.
    int32_t id = 0;
    // InProcess: the servant's binding, holding one count; else null.
    _Nembro_ServantBinding* binding = nullptr;
};
