"""The records' member tables against the wire layouts the protocol fixes."""

import unittest

from ..capabilities import load
from ..cdr import BIG_ENDIAN, LITTLE_ENDIAN, BufferSource, CdrReader, CdrWriter
from ..device_records import (COLOR_MODE2, INPUT_SOURCE2, INPUT_SOURCE2X, QUANTIZATION,
                              SCAN_CAPABILITIES2, SCAN_CAPABILITIES2X)
from ..packets import encode, read_page
from ..scan_records import (COLOR_MODE, RANGE_VALUE, REALIGNMENT_DATA, REALIGNMENT_INFO,
                            SCAN_CAPABILITIES, SCAN_PACKET, SCAN_SETTINGS, SCAN_SETTINGS2,
                            SCAN_STATUS)


def octets(kind, value, order=LITTLE_ENDIAN):
    w = CdrWriter(order)
    kind.write(w, value)
    return w.getvalue()


class RecordLayoutTest(unittest.TestCase):
    def test_sizes_of_records_with_empty_parts(self):
        mode2 = COLOR_MODE2.zero()
        mode2_filled = dict(mode2, greyChannels=[3, 5], compressionTypes=[2])
        ticket2 = SCAN_SETTINGS2.zero()
        cases = [
            ("ColorMode2, empty sequences", COLOR_MODE2, mode2, 48),
            ("ColorMode2, two channels and one compression", COLOR_MODE2, mode2_filled, 60),
            ("ColorMode, empty sequences", COLOR_MODE, COLOR_MODE.zero(), 48),
            ("InputSource2 without modes", INPUT_SOURCE2, INPUT_SOURCE2.zero(), 36),
            ("Quantization", QUANTIZATION, QUANTIZATION.zero(), 24),
            ("InputSource2x without entries", INPUT_SOURCE2X, INPUT_SOURCE2X.zero(), 16),
            ("InputSource2x with two entries", INPUT_SOURCE2X,
             dict(INPUT_SOURCE2X.zero(), quantization=[QUANTIZATION.zero()] * 2), 64),
            ("ScanCapabilities2, 10-letter model", SCAN_CAPABILITIES2,
             dict(SCAN_CAPABILITIES2.zero(), modelId="0123456789"), 32),
            ("ScanCapabilities2x, empty", SCAN_CAPABILITIES2X, SCAN_CAPABILITIES2X.zero(), 12),
            ("ScanSettings2, no gamma, no host", SCAN_SETTINGS2, ticket2, 79),
            ("ScanSettings2, 256 gamma octets", SCAN_SETTINGS2,
             dict(ticket2, gammaTable=bytes(256)), 335),
            ("ScanSettings, no host", SCAN_SETTINGS, SCAN_SETTINGS.zero(), 340),
            ("ScanStatus", SCAN_STATUS, SCAN_STATUS.zero(), 8),
            ("ScanPacket, no data", SCAN_PACKET, SCAN_PACKET.zero(), 20),
            ("ScanPacket, 100 octets", SCAN_PACKET, dict(SCAN_PACKET.zero(), buffer=bytes(100)),
             120),
        ]
        for name, kind, value, size in cases:
            with self.subTest(name):
                self.assertEqual(len(octets(kind, value)), size)

    def test_worked_examples(self):
        self.assertEqual(octets(RANGE_VALUE, {"minimum": -1, "maximum": 300}),
                         bytes.fromhex("FFFFFFFF 2C010000"))
        info = {"cancel": False, "needsRealignment": True, "lColumns": 2550, "lMaxOffset": 40,
                "lChannels": 3}
        self.assertEqual(octets(REALIGNMENT_INFO, info),
                         bytes.fromhex("0001 0000 F6090000 28000000 03000000"))
        data = {"cancel": False, "channel_offsets": [], "offsets": [], "offsets_size": 5000,
                "offset_read": 0}
        self.assertEqual(octets(REALIGNMENT_DATA, data),
                         bytes.fromhex("00000000 00000000 00000000 88130000 00000000"))
        host = dict(SCAN_SETTINGS2.zero(), hostName="10.0.0.7", usbClass=255, usbSubclass=204)
        encoded = octets(SCAN_SETTINGS2, host)
        self.assertEqual(encoded[-11:], b"10.0.0.7\xff\xcc\x00")

    def test_both_generations_of_every_shape_travel_alike(self):
        for name in ("flatbed", "feeder", "adapter"):
            with self.subTest(name):
                caps = load(name)
                self.assertEqual(octets(SCAN_CAPABILITIES2, caps.records2),
                                 octets(SCAN_CAPABILITIES, caps.records1()))

    def test_capabilities_read_back_equal(self):
        caps = load("feeder")
        for order in (LITTLE_ENDIAN, BIG_ENDIAN):
            data = octets(SCAN_CAPABILITIES2, caps.records2, order)
            r = CdrReader(BufferSource(data), order, limit=len(data))
            self.assertEqual(SCAN_CAPABILITIES2.read(r), caps.records2)


class PacketFramingTest(unittest.TestCase):
    def test_packet_layout(self):
        packet = encode(LITTLE_ENDIAN, b"abc", 2, end_of_page=True, total_lines=7)
        self.assertEqual(packet[4:8], b"\x01\x00\x00\x00")  # the flag, then alignment
        self.assertEqual(packet[8:12], b"\x03\x00\x00\x00")
        self.assertEqual(packet[16:20], b"\x02\x00\x00\x00")  # imageOrientation at 8 of the packet
        self.assertEqual(packet[28:32], b"\x07\x00\x00\x00")  # totalLines at 20
        self.assertEqual(len(packet) % 4, 0)

    def test_mixed_orders_read_back(self):
        stream = (encode(LITTLE_ENDIAN, b"x" * 5, 1) + encode(BIG_ENDIAN, b"yy", 1)
                  + encode(LITTLE_ENDIAN, b"", 1, end_of_page=True, total_lines=3))
        page = read_page(BufferSource(stream))
        self.assertEqual([(o, p["buffer"], p["totalLines"]) for o, p in page],
                         [(LITTLE_ENDIAN, b"xxxxx", 0), (BIG_ENDIAN, b"yy", 0),
                          (LITTLE_ENDIAN, b"", 3)])
