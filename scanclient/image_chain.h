// The transforms a page needs, chosen from its ticket, its first packet's
// orientation and the realignment the device asked for, as the specs that
// open the page's pipeline.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/xform_spec.h"
#include "toolkit_records.h"
#include "protocol/scan/realignment_info.h"
#include "scanclient/page_ticket.h"

// Orientation codes of a packet: how the device delivers the page.
inline constexpr uint32_t kOrientationUpright = 1;
inline constexpr uint32_t kOrientationTurned = 2;    // turned by 180 degrees
inline constexpr uint32_t kOrientationFlipped = 3;   // rows last first
inline constexpr uint32_t kOrientationMirrored = 4;  // each row reversed

// The rotation's info slot that carries the page's row count, which the
// device's count replaces at the page's end.
inline constexpr INT kRotateRowsInfo = 2;

// The realignment a page may get: the device's description and the two
// offset tables, which the client owns and which outlive the page.
struct PageRealignment {
    RealignmentInfo info;
    const uint16_t* columnOffsets = nullptr;
    const uint16_t* channelOffsets = nullptr;
};

struct ImageChain {
    std::vector<XformSpec> specs;  // empty: the bytes pass through unchanged
    int32_t rotationIndex = -1;    // position of the rotation in specs, -1 without one
};

// The chain in the fixed order JPEG, sYCC, rotation, realignment. The
// realignment joins only when the device asked for it, both tables exist,
// there are at least kRealignChannels channel offsets and the columns fit
// the page width; otherwise the page is delivered as it came.
ImageChain ChooseImageChain(const PageTicket& ticket, uint32_t orientation, const BUFFER_INFO& geometry,
                            const PageRealignment& realignment);

// Whether the chain above would realign (the same test, for the log).
bool RealignmentUsable(const PageRealignment& realignment);
