"""The emulator's still-image channel: frames, the time-out request, the root
exchange and requests split into transfers."""

import os
import struct
import tempfile
import unittest

from .. import giop, usb_frames
from ..ior import Ior
from ..profiles import USB_PROTOCOL, BrokerKey, UsbProfile
from ..references import DEFAULT_USB_IDENTITY, DEFAULT_USB_INTERFACE
from .client import ROOT_REQUEST, Channel, parse_reply, probe_key, request, running

TIMEOUT_INPUT = struct.pack("<III", 210, 210, 0)


class UsbTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self._dir.name, "device")
        self.trace = os.path.join(self._dir.name, "trace")

    def tearDown(self):
        self._dir.cleanup()

    def emulator(self, faults=()):
        return running(faults=faults, usb_path=self.path, trace_path=self.trace)

    def trace_lines(self):
        with open(self.trace) as f:
            return f.read().splitlines()

    def test_root_exchange_names_the_device(self):
        with self.emulator() as emu, Channel(self.path) as ch:
            ch.write(ROOT_REQUEST)
            n = struct.unpack(">I", ch.read())[0]
            text = ch.read().decode()
            self.assertEqual(len(text), n)
        (profile,) = Ior.from_string(text).profiles
        self.assertIsInstance(profile, UsbProfile)
        self.assertEqual((profile.identity, profile.listening_points),
                         (DEFAULT_USB_IDENTITY, (DEFAULT_USB_INTERFACE,)))
        self.assertEqual(BrokerKey.decode(profile.object_key, USB_PROTOCOL).object_id, "probe")
        self.assertIn("root-request usb 47494f500100010700000000", self.trace_lines())

    def test_frames_over_tcp_are_the_device_paths_own(self):
        with running(usb_port=0) as emu:
            address, port = emu.ready_line.split()[-1].rsplit(":", 1)
            with Channel((address, int(port))) as ch:
                ch.write(ROOT_REQUEST)
                length = ch.read()
                text = ch.read().decode()
                ch.sock.sendall(usb_frames.control(usb_frames.IOCTL_SET_TIMEOUT, TIMEOUT_INPUT))
                status = ch.frame()
        self.assertEqual(struct.unpack(">I", length)[0], len(text))
        self.assertEqual(text, emu.root_text("usb"))
        self.assertEqual(status, (usb_frames.STATUS, bytes(4)))

    def test_root_pieces_start_with_an_empty_transfer(self):
        with self.emulator(["root-pieces"]) as emu, Channel(self.path) as ch:
            ch.write(ROOT_REQUEST)
            self.assertEqual(ch.read(), b"")
            length = ch.read() + ch.read()
            text = ch.read() + ch.read() + ch.read()
            self.assertEqual(struct.unpack(">I", length)[0], len(text))
            self.assertEqual(text.decode(), emu.root_text("usb"))

    def test_time_out_request(self):
        cases = [
            ("time-out request", (), usb_frames.IOCTL_SET_TIMEOUT, TIMEOUT_INPUT, 0),
            ("refused by the fault", ["usb-timeout-refused"], usb_frames.IOCTL_SET_TIMEOUT,
             TIMEOUT_INPUT, usb_frames.ERROR_GEN_FAILURE),
            ("wrong input size", (), usb_frames.IOCTL_SET_TIMEOUT, TIMEOUT_INPUT[:8],
             usb_frames.ERROR_INVALID_PARAMETER),
            ("unknown code", (), 0x80002000, b"", usb_frames.ERROR_INVALID_FUNCTION),
        ]
        for name, faults, code, data, status in cases:
            with self.subTest(name), self.emulator(faults), Channel(self.path) as ch:
                ch.sock.sendall(usb_frames.control(code, data))
                self.assertEqual(ch.frame(), (usb_frames.STATUS, status.to_bytes(4, "big")))

    def test_trace_shows_the_time_out_request_as_written(self):
        with self.emulator(), Channel(self.path) as ch:
            ch.sock.sendall(usb_frames.control(usb_frames.IOCTL_SET_TIMEOUT, TIMEOUT_INPUT))
            ch.frame()
        self.assertIn("usb-control 8000202c d2000000d200000000000000", self.trace_lines())

    def test_long_request_and_reply_in_transfers(self):
        data = bytes(range(251)) * 200  # 50200 octets: over one 0x8000 transfer
        with self.emulator() as emu, Channel(self.path) as ch, Channel(self.path) as second:
            message = request(3, probe_key(emu, "usb"), "echoOctets", lambda w: w.octet_seq(data))
            ch.write(message[:0x8000])
            ch.write(message[0x8000:])
            ch.write(b"")  # the host's zero-length write after each message
            parts = [ch.read()]
            while sum(map(len, parts)) < 12 or sum(map(len, parts)) < 12 + int.from_bytes(
                    parts[0][8:12], "little"):
                parts.append(ch.read())
            self.assertEqual([len(p) for p in parts[:-1]], [0x8000] * (len(parts) - 1))
            rid, status, r = parse_reply(b"".join(parts))
            self.assertEqual((rid, status, r.octet_seq()), (3, giop.NO_EXCEPTION, data))
            # a second open of the same path is served beside the first
            second.write(request(4, probe_key(emu, "usb"), "lastNotice"))
            self.assertEqual(parse_reply(second.read())[0], 4)
        lines = self.trace_lines()
        self.assertIn("usb-data 0", lines)
        self.assertIn(f"usb-data {0x8000}", lines)

    def test_forward_names_the_device_again(self):
        with self.emulator(["location-forward"]) as emu, Channel(self.path) as ch:
            ch.write(request(1, probe_key(emu, "usb"), "lastNotice"))
            rid, status, r = parse_reply(ch.read())
            (profile,) = Ior.read(r).profiles
            self.assertEqual((rid, status), (1, giop.LOCATION_FORWARD))
            self.assertEqual(profile.identity, DEFAULT_USB_IDENTITY)
            self.assertEqual(BrokerKey.decode(profile.object_key, USB_PROTOCOL).object_id,
                             "probe.forwarded")
            ch.write(request(2, profile.object_key, "lastNotice"))
            self.assertEqual(parse_reply(ch.read())[:2], (2, giop.NO_EXCEPTION))

    def test_frame_over_the_bound_closes_the_channel(self):
        with self.emulator(), Channel(self.path) as ch:
            ch.sock.sendall(struct.pack(">BI", usb_frames.DATA, 0x7FFFFFFF))
            self.assertEqual(ch.sock.recv(5), b"")

    def test_path_is_removed_when_the_emulator_stops(self):
        with self.emulator():
            self.assertTrue(os.path.exists(self.path))
        self.assertFalse(os.path.exists(self.path))


if __name__ == "__main__":
    unittest.main()
