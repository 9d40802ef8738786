// The transform table that a spec with a null operation table is resolved
// through, and the four spec templates from which a page's chain is built.
#pragma once

#include <array>

#include "imaging/imaging_limits.h"
#include "imaging/xform_spec.h"

// Slots of the transforms in XformTable.
inline constexpr INT kJpegDecodeXformIndex = 7;
inline constexpr INT kScaleXformIndex = 9;
inline constexpr INT kSyccXformIndex = 12;
inline constexpr INT kTonemapXformIndex = 16;
inline constexpr INT kRotateXformIndex = 18;
inline constexpr INT kRealignXformIndex = 19;

// The operation tables of the transforms, each defined in its own source.
extern XformOps jpgDecodeXform;
extern XformOps scaleXform;
extern XformOps syccXform;
extern XformOps tonemapXform;
extern XformOps rotateXform;
extern XformOps realignXform;

// Operation tables by xformIndex; unregistered slots are null.
extern const std::array<XformOps*, kXformTableSlots> XformTable;

// The table's entry at index, or null when the index lies outside the table
// or names an empty slot.
XformOps* xformTableEntry(INT index);

// Positions in XformSpecTemplates.
enum XformTemplate : int {
    kJpegDecodeTemplate = 0,
    kSyccTemplate = 1,
    kRotationTemplate = 2,
    kRealignmentTemplate = 3,
};

// Spec templates (hooks null, values 0 unless the template gives them).
extern const XformSpec XformSpecTemplates[4];
