// The operations that transforms share.
#include "imaging/xform.h"

WORD xform_getHeaderSizeNone(void* /*instance*/, DWORD* bytes)
{
    if (!bytes) return IP_FATAL_ERROR;
    *bytes = 0;
    return IP_DONE;
}

WORD xform_insertDataUnsupported(void* /*instance*/, DWORD /*bytes*/, const BYTE* /*data*/)
{
    return IP_FATAL_ERROR;
}
