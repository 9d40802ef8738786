// What a caller gives ipOpen for each transform of a chain, in chain order.
#pragma once

#include "imaging/xform.h"

struct IpPipeline;

// Called after a transform consumed input bytes (where they lay, at input
// stream position streamPos) or produced output bytes; no result.
using XformHook = void (*)(IpPipeline* pipe, const ImageTraits* traits, DWORD byteCount,
                           const BYTE* bytes, DWORD streamPos, void* context);

struct XformSpec {
    XformOps* pXform = nullptr;          // null: take XformTable entry xformIndex
    INT xformIndex = 0;                  // index into XformTable, used when pXform is null
    XformHook pfnInputHook = nullptr;    // may be null
    XformHook pfnOutputHook = nullptr;   // may be null
    void* pHookContext = nullptr;        // handed to both hooks
    XformInfo info = {};                 // the transform's parameters, its own meaning
    alignas(8) XformExtra extra = {};  // further parameters (room for a pointer in the first 8)
};
