// One unit of the image stream: a piece of page data, the orientation codes,
// the end-of-page, cancel and end-of-job flags and the page's row count. It
// arrives on the data connection by itself, as no reply to a request.
#pragma once

#include "broker/broker.h"

#define SCAN_PACKET_MEMBERS(M)                          \
    M(qv::Owned<_QVL_Sequence<unsigned char>>, buffer) \
    M(qv::ULong, imageOrientation)                     \
    M(qv::ULong, stitchOrientation)                    \
    M(qv::Boolean, endOfPage)                          \
    M(qv::Boolean, jobCancelled)                       \
    M(qv::Boolean, endOfJob)                           \
    M(qv::ULong, totalLines)

class ScanPacket : public qv::Record<ScanPacket> {
    QVL_RECORD(ScanPacket, SCAN_PACKET_MEMBERS)
};
