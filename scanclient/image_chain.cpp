/*
 * Builds the list of transform specs for a page, each a copy of a shared template with the page's
 * own values filled in. ChooseImageChain tests the ticket, the orientation and the realignment in
 * turn and appends a spec for each that applies, so the order of its tests is the order of the
 * transforms. RealignmentUsable has to pass before realignmentSpec runs, since that uses both
 * offset tables without checking them.
 */
#include "scanclient/image_chain.h"

#include <cstring>

#include "imaging/xform_table.h"
#include "scanclient/image_limits.h"

namespace {

// Info slots of the rotation and the realignment.
constexpr int kRotateMirrorInfo = 0;
constexpr int kRotateFlipInfo = 1;
constexpr int kRealignColumnsInfo = 0;
constexpr int kRealignMaxOffsetInfo = 1;
constexpr int kRealignFirstChannelInfo = 2;

struct RotationSettings {
    uint32_t orientation;
    LONGLONG mirror, flip;
};

// Orientations the rotation undoes; any other code keeps the template, which
// the pipeline refuses at the first conversion.
constexpr RotationSettings kRotations[] = {
    {kOrientationTurned, 1, 1},
    {kOrientationFlipped, 0, 1},
    {kOrientationMirrored, 1, 0},
};

XformSpec rotationSpec(uint32_t orientation, const BUFFER_INFO& geometry)
{
    XformSpec spec = XformSpecTemplates[kRotationTemplate];
    for (const RotationSettings& r : kRotations) {
        if (r.orientation != orientation) continue;
        // A flipped page (3) gets mirror 0 and flip 1; a turned one (2) gets both, as a 180 degree
        // turn reverses rows and columns alike.
        spec.info[kRotateMirrorInfo] = r.mirror;
        spec.info[kRotateFlipInfo] = r.flip;
        spec.info[kRotateRowsInfo] = geometry.dwPixelHeight;
    }
    return spec;
}

XformSpec realignmentSpec(const PageRealignment& realignment)
{
    XformSpec spec = XformSpecTemplates[kRealignmentTemplate];
    const RealignmentInfo& info = realignment.info;
    spec.info[kRealignColumnsInfo] = info.lColumns();
    spec.info[kRealignMaxOffsetInfo] = info.lMaxOffset();
    for (uint32_t k = 0; k < kRealignChannels; ++k)
        spec.info[kRealignFirstChannelInfo + k] = realignment.channelOffsets[k];
    const uint16_t* table = realignment.columnOffsets;
    // The pointer itself goes into extra, not the offsets, so the table must stay in place while
    // the spec is in use; the channel offsets above are copied by value.
    std::memcpy(spec.extra, &table, sizeof table);
    return spec;
}

}  // namespace

bool RealignmentUsable(const PageRealignment& realignment)
{
    const RealignmentInfo& info = realignment.info;
    return info.needsRealignment() != 0 && realignment.columnOffsets != nullptr &&
           realignment.channelOffsets != nullptr && info.lChannels() >= kRealignChannels && info.lColumns() > 0;
}

ImageChain ChooseImageChain(const PageTicket& ticket, uint32_t orientation, const BUFFER_INFO& geometry,
                            const PageRealignment& realignment)
{
    ImageChain chain;
    if (ticket.compression == ticket_code::kCompressionJpeg) chain.specs.push_back(XformSpecTemplates[kJpegDecodeTemplate]);
    if (ticket.colorMode == ticket_code::kSycc) chain.specs.push_back(XformSpecTemplates[kSyccTemplate]);
    if (orientation != kOrientationUpright) {
        // Taken before the push, so the size is the rotation's own position: 1 after JPEG alone, 2
        // after JPEG and sYCC.
        chain.rotationIndex = static_cast<int32_t>(chain.specs.size());
        chain.specs.push_back(rotationSpec(orientation, geometry));
    }
    if (RealignmentUsable(realignment)) chain.specs.push_back(realignmentSpec(realignment));
    return chain;
}
