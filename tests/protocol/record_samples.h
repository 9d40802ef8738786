// One filled sample of every record of the Scan file, each member holding a
// value of its own, so that a member lost or swapped on the way shows.
#pragma once

#include <cstdint>

#include "protocol/scan/ip_binding.h"
#include "protocol/scan/range_value.h"
#include "protocol/scan/realignment_data.h"
#include "protocol/scan/realignment_info.h"
#include "protocol/scan/scan_packet.h"
#include "protocol/scan/scan_settings.h"
#include "protocol/scan/scan_settings2.h"
#include "protocol/scan/scan_status.h"
#include "protocol/scan/usb_binding.h"

namespace protocol_test {

// A template, because the two ticket records are filled through setters of the same names; any
// type with these setters will do.
template <class Ticket>
void fillTicketCommon(Ticket& t)
{
    t.xResolution(600);
    t.yResolution(1200);
    // The negative start shows a sign lost on the way: read as unsigned, -3 would be 4294967293.
    t.xStart(-3);
    t.xExtent(2550);
    t.yStart(4);
    t.yExtent(3507);
    t.compression(2);
    t.compressionQFactor(85);
    t.colorMode(4);
    t.inputSource(3);
    t.greyChannel(5);
    t.bitDepth(24);
    t.bwDither(1);
    t.preview(0);
    t.coordinates(1);
}

inline RangeValue filledRangeValue()
{
    RangeValue r;
    r.minimum(-1);
    r.maximum(300);
    return r;
}

inline IPBinding filledIPBinding()
{
    IPBinding b;
    // 0x1F90 is 8080; its two octets differ, so a port read in the wrong byte order comes out as
    // 0x901F and is noticed.
    b.port(0x1F90);
    b.hostname(_Nembro_String("10.0.0.9"));
    return b;
}

inline UsbBinding filledUsbBinding()
{
    UsbBinding b;
    b.usb_class(255);
    b.usb_subclass(204);
    b.usb_protocol(7);
    return b;
}

inline ScanSettings filledScanSettings()
{
    ScanSettings s;
    fillTicketCommon(s);
    s.duplexFirstPreference(1);
    s.duplexSecondPreference(3);
    // Every entry differs from the others, from 255 at index 0 down to 0 at index 255, so a
    // shifted or reversed table shows. The deep-copy test relies on entry 0 being 255.
    for (uint32_t i = 0; i < 256; ++i) s.gammaTable().data()[i] = static_cast<unsigned char>(255 - i);
    s.transportType(2);
    s.ipBinding(filledIPBinding());
    s.usbBinding(filledUsbBinding());
    s.reservationId(0xA5A5);
    return s;
}

inline ScanSettings2 filledScanSettings2()
{
    ScanSettings2 s;
    fillTicketCommon(s);
    unsigned char gamma[256];
    // XOR with a constant maps the 256 indices to 256 different values: entry 0 holds 0x5A and
    // entry 0x5A holds 0.
    for (uint32_t i = 0; i < 256; ++i) gamma[i] = static_cast<unsigned char>(i ^ 0x5A);
    // The source is a local array that ends with this function, so the sequence has to take a
    // copy.
    s.gammaTable().replace(gamma, 256, qv::storage::Copy);
    s.transportType(2);
    s.reservationId(17);
    s.port(9100);
    s.hostName(_Nembro_String("scanhost"));
    s.usbClass(255);
    s.usbSubclass(204);
    s.usbProtocol(3);
    return s;
}

inline ScanStatus filledScanStatus()
{
    ScanStatus s;
    s.adfState(2);
    s.currentJobId(77);
    return s;
}

inline ScanPacket filledScanPacket()
{
    ScanPacket p;
    unsigned char data[] = {1, 2, 3, 4, 5};
    p.buffer().replace(data, 5, qv::storage::Copy);
    p.imageOrientation(3);
    // The two orientations differ, since they are neighbours of the same type and a swap would
    // otherwise go unseen.
    p.stitchOrientation(4);
    p.endOfPage(1);
    p.jobCancelled(0);
    p.endOfJob(1);
    p.totalLines(1200);
    return p;
}

inline RealignmentInfo filledRealignmentInfo()
{
    RealignmentInfo r;
    r.cancel(0);
    r.needsRealignment(1);
    r.lColumns(2550);
    r.lMaxOffset(40);
    r.lChannels(3);
    return r;
}

inline RealignmentData filledRealignmentData()
{
    RealignmentData r;
    r.cancel(1);
    for (uint16_t v : {11, 22, 33}) r.channel_offsets().append(v);
    // The two sequences differ in length as well as in values, three elements against two, so that
    // exchanging them shows. The deep-copy test expects 160 first.
    for (uint16_t v : {160, 176}) r.offsets().append(v);
    // This is a plain member, set apart from the sequence: it holds 5000 while offsets has two
    // elements.
    r.offsets_size(5000);
    r.offset_read(2);
    return r;
}

}  // namespace protocol_test
