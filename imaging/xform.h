// The interface between the pipeline driver and its transforms: the result
// flags every operation answers with, the ten-operation table each transform
// fills, and the helpers that every transform shares for its instance.
// Transforms run on the caller's thread, unlocked; they never throw.
#pragma once

#include <memory>
#include <new>

#include "imaging/image_traits.h"
#include "platform/windows_types.h"

// Result word of every pipeline call and transform operation.
inline constexpr WORD IP_MORE_INPUT = 0x0001;   // wants more input before it can go on
inline constexpr WORD IP_IN_ROW = 0x0004;       // the call consumed an input row
inline constexpr WORD IP_OUT_ROW = 0x0008;      // the call produced an output row
inline constexpr WORD IP_INPUT_ERROR = 0x0010;  // the input was bad or ran out
inline constexpr WORD IP_FATAL_ERROR = 0x0020;  // the call failed
inline constexpr WORD IP_PAGE_BREAK = 0x0080;   // the end of a page was met
inline constexpr WORD IP_DONE = 0x0200;         // set-up succeeded, traits known, or finished

// Number of `info` parameters and `extra` bytes a transform is given.
inline constexpr int kXformInfoCount = 8;
inline constexpr int kXformExtraBytes = 16;

using XformInfo = LONGLONG[kXformInfoCount];
using XformExtra = BYTE[kXformExtraBytes];

// The ten operations of a transform, in slot order. `instance` is the object
// made by `create`; every operation that takes it answers IP_FATAL_ERROR when
// the instance's check value is wrong. Positions are byte counts from the
// start of the transform's input and output streams.
struct XformOps {
    // Makes a new instance into *instance; IP_DONE, or IP_FATAL_ERROR for a null
    // out-pointer or no memory.
    WORD (*create)(void** instance);
    // Takes the input traits; refuses (IP_FATAL_ERROR) what the transform cannot handle.
    WORD (*setInputTraits)(void* instance, const ImageTraits* traits);
    // Takes the parameters; may be called again later with new values.
    WORD (*setSpec)(void* instance, const LONGLONG* info, const BYTE* extra);
    // Input bytes to gather before getActualTraits.
    WORD (*getHeaderSize)(void* instance, DWORD* bytes);
    // Parses any header in the input and fills both traits; IP_DONE once known.
    WORD (*getActualTraits)(void* instance, DWORD inAvail, const BYTE* input, DWORD* used,
                            DWORD* nextInPos, ImageTraits* inTraits, ImageTraits* outTraits);
    // The least input taken per call and the most output one call produces.
    WORD (*getBufferSizes)(void* instance, DWORD* minIn, DWORD* minOut);
    // Consumes input and produces at most one row (or group) into output; a
    // null input asks for a flush. *outPos receives the output position of the
    // first produced byte.
    WORD (*convert)(void* instance, DWORD inAvail, const BYTE* input, DWORD* used,
                    DWORD* nextInPos, DWORD outAvail, BYTE* output, DWORD* produced,
                    DWORD* outPos);
    // A new page begins.
    WORD (*newPage)(void* instance);
    // Not supported by any transform; the driver never calls it.
    WORD (*insertData)(void* instance, DWORD bytes, const BYTE* data);
    // Frees the instance and everything it owns, clearing its check value first.
    WORD (*destroy)(void* instance);
};

// getHeaderSize of every transform without a header: 0 bytes.
WORD xform_getHeaderSizeNone(void* instance, DWORD* bytes);

// insertData of every transform: unsupported.
WORD xform_insertDataUnsupported(void* instance, DWORD bytes, const BYTE* data);

// The instance behind `instance` when it is a live T (T::kCheck in its `check`
// field), else null. Every operation calls it before touching the instance.
template <class T>
T* xformInstance(void* instance)
{
    T* p = static_cast<T*>(instance);
    return (p && p->check == T::kCheck) ? p : nullptr;
}

// create for a transform whose instance type T starts value-initialised (zeroed)
// with its check value set.
template <class T>
WORD xformCreateInstance(void** instance)
{
    if (!instance) return IP_FATAL_ERROR;
    std::unique_ptr<T> made(new (std::nothrow) T{});
    if (!made) return IP_FATAL_ERROR;
    made->check = T::kCheck;
    *instance = made.release();
    return IP_DONE;
}

// destroy for such a transform: clears the check value, then frees the
// instance (and with it every buffer it owns).
template <class T>
WORD xformDestroyInstance(void* instance)
{
    std::unique_ptr<T> owned(xformInstance<T>(instance));
    if (!owned) return IP_FATAL_ERROR;
    owned->check = 0;
    return IP_DONE;
}
