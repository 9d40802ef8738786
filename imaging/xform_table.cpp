// The registered transforms: one line per transform in kRegisteredXforms.
#include "imaging/xform_table.h"

#include <initializer_list>

namespace {

// Spreads slot-and-pointer pairs into a fixed array for bounds-checked lookup, and the spec
// templates name their transforms only by slot in it.
struct XformRegistration {
    INT index;
    XformOps* ops;
};

constexpr std::array<XformOps*, kXformTableSlots> buildTable(
    std::initializer_list<XformRegistration> registered)
{
    std::array<XformOps*, kXformTableSlots> table{};
    // at() throws on an index outside the table, negatives included; a repeated index keeps the
    // last pair.
    for (const XformRegistration& r : registered) table.at(static_cast<size_t>(r.index)) = r.ops;
    return table;
}

} // namespace

const std::array<XformOps*, kXformTableSlots> XformTable = buildTable({
    {kJpegDecodeXformIndex, &jpgDecodeXform},
    {kScaleXformIndex, &scaleXform},
    {kSyccXformIndex, &syccXform},
    {kTonemapXformIndex, &tonemapXform},
    {kRotateXformIndex, &rotateXform},
    {kRealignXformIndex, &realignXform},
});

XformOps* xformTableEntry(INT index)
{
    // Tested before the cast, which would turn -1 into a huge offset that [] does not check.
    if (index < 0 || index >= kXformTableSlots) return nullptr;
    return XformTable[static_cast<size_t>(index)];
}

// Order must match XformTemplate; {0, 1} sets info[1] to 1 and leaves the rest 0.
const XformSpec XformSpecTemplates[4] = {
    {.pXform = nullptr, .xformIndex = kJpegDecodeXformIndex},
    {.pXform = nullptr, .xformIndex = kSyccXformIndex, .info = {2}},
    {.pXform = nullptr, .xformIndex = kRotateXformIndex, .info = {0, 1}},
    {.pXform = nullptr, .xformIndex = kRealignXformIndex},
};
