// The pipeline driver: turns a stream of raw image bytes into finished rows
// through a chain of up to eight transforms, moving rows from one transform to
// the next one at a time. A pipeline belongs to one caller and its thread.
// Every call answers a 16-bit result word (see imaging/xform.h).
#pragma once

#include "imaging/xform_spec.h"

// Opens a pipeline of `count` (1..8) transforms described by `specs`, keeping
// `extraBytes` of caller scratch space with it, into *pipe. IP_DONE, or
// IP_FATAL_ERROR (no handle, nothing kept) for a bad count, null specs or
// pipe, negative extraBytes, no memory, or a spec without operation table.
WORD ipOpen(INT count, const XformSpec* specs, INT extraBytes, IpPipeline** pipe);

// Destroys every created transform in chain order and frees the pipeline.
// IP_DONE, or IP_FATAL_ERROR for a handle that is no live pipeline.
WORD ipClose(IpPipeline* pipe);

// Stores the traits of the pipeline's input (resolutions below 0x10000 are
// taken as whole dots per inch). Only before the first transform is set up,
// else IP_FATAL_ERROR.
WORD ipSetInputTraits(IpPipeline* pipe, const ImageTraits* traits);

// Copies the first transform's input traits and/or the last transform's
// output traits (either pointer may be null); each needs its transform to know
// its traits, else IP_FATAL_ERROR. After IP_DONE from ipConvert their
// lNumRows hold the rows counted.
WORD ipGetTraits(IpPipeline* pipe, ImageTraits* inTraits, ImageTraits* outTraits);

// Feeds up to inAvail bytes at pInput (null: the input has ended) and writes
// up to outAvail bytes at pOutput (null: count and drop the output; then
// pOutputUsed and pOutputPos may be null). *pInputUsed: bytes taken;
// *pInputNextPos: stream position where the next call's input must begin;
// *pOutputUsed: bytes written; *pOutputPos: output position of the first.
// IP_DONE once every transform has finished, 0 when more input or room is
// needed, IP_FATAL_ERROR on failure (the pipeline is then fit only for ipClose).
WORD ipConvert(IpPipeline* pipe, DWORD inAvail, const BYTE* pInput, DWORD* pInputUsed,
               DWORD* pInputNextPos, DWORD outAvail, BYTE* pOutput, DWORD* pOutputUsed,
               DWORD* pOutputPos);

// Stores value (widened without sign) as info[infoIndex] of transform
// xformIndex without telling the transform. IP_DONE, or IP_FATAL_ERROR for a
// bad handle or index.
WORD ipSetXformInfo(INT xformIndex, INT infoIndex, DWORD value, IpPipeline* pipe);

// Hands transform xformIndex its stored info and extra again (setSpec) and
// answers its result; IP_DONE when the transform is not created yet, which then
// takes the values at its creation. IP_FATAL_ERROR for a bad handle or index.
WORD ipApplyXformInfo(INT xformIndex, IpPipeline* pipe);
