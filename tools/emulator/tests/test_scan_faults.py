"""Each page fault's octets, the device-result fault, and pages over the
still-image channel."""

import itertools
import time
import unittest

from .. import packets
from ..cdr import BIG_ENDIAN, EndOfInput, LITTLE_ENDIAN
from ..limits import USB_TRANSFER_SIZE
from ..page_stream import ODD_SIZES
from .scan_peer import pnm_rows, read_file, scanner, ticket2, trace_lines
from .test_scan_pages import GREY, page_data
from .test_scan_service import Session

# A grey page of 100 by 50 pixels in packets of 100 octets: 50 packets.
PACKET = 100


def submit_and_start(s, **members):
    status, (_, job) = s("SubmitJob", ticket2(s.peer, **GREY, **members))
    assert status == 0, status
    s("StartPage", job)
    return job


def packet_octets(n):
    return 8 + 4 + n + (-n % 4) + 16


class PageFaultTest(unittest.TestCase):
    def run_fault(self, fault, usb=False):
        return scanner(faults=[fault], packet_octets=PACKET, usb=usb)

    def test_truncated_packet_then_close(self):
        with self.run_fault("truncated-packet:1") as emu:
            s = Session(emu)
            submit_and_start(s)
            received = s.peer.source.read(packet_octets(PACKET))
            rest = b""
            while chunk := s.peer.sock.recv(4096):
                rest += chunk
            self.assertEqual(len(rest), packet_octets(PACKET) // 2)
            self.assertEqual(received[:4], packets.ORDER_MARK)
            self.assertIn("page-fault 1 1 truncated-packet", trace_lines(emu))

    def test_reset_mid_page(self):
        with self.run_fault("reset-mid-page:2") as emu:
            s = Session(emu)
            submit_and_start(s)
            with self.assertRaises((ConnectionResetError, EndOfInput)):
                s.peer.page()

    def test_oversize_packet(self):
        with self.run_fault("oversize-packet") as emu:
            s = Session(emu)
            submit_and_start(s)
            s.peer.source.read(packet_octets(PACKET))
            head = s.peer.source.read(12)
            self.assertEqual(int.from_bytes(head[8:12], "little"), packets.FALSE_COUNT)
            rest = b""
            while chunk := s.peer.sock.recv(4096):
                rest += chunk
            self.assertEqual(len(rest), packet_octets(PACKET) - 12)  # then the connection ends

    def test_silence_keeps_the_connection_open(self):
        with self.run_fault("silent-mid-page:1") as emu:
            s = Session(emu)
            submit_and_start(s)
            s.peer.source.read(packet_octets(PACKET))
            s.peer.sock.settimeout(0.5)
            with self.assertRaises(TimeoutError):
                s.peer.sock.recv(1)

    def test_an_unended_page_sends_every_octet_then_silence(self):
        with self.run_fault("unended-page") as emu:
            s = Session(emu)
            submit_and_start(s)
            for _ in range(50):
                s.peer.source.read(packet_octets(PACKET))
            s.peer.sock.settimeout(0.5)
            with self.assertRaises(TimeoutError):
                s.peer.sock.recv(1)
            lines = trace_lines(emu)
            self.assertIn("page-fault 1 1 unended-page", lines)
            self.assertIn("packet 1 1 49 100 0 0 0 little", lines)

    def test_paced_packets_leave_apart_and_a_cancel_ends_them(self):
        with self.run_fault("paced-packets:100") as emu:
            s = Session(emu)
            job = submit_and_start(s)
            s.peer.source.read(packet_octets(PACKET))
            start = time.monotonic()
            for _ in range(3):
                s.peer.source.read(packet_octets(PACKET))
            self.assertGreaterEqual(time.monotonic() - start, 0.3 - 0.02)
            s("CancelJob", job)
            page = s.peer.page()
            self.assertLess(len(page), 5, "the cancel ends the page at its next packet")
            self.assertTrue(page[-1][1]["jobCancelled"])
            self.assertIn(f"cancel {job} accepted", trace_lines(emu))

    def test_one_packet_in_the_other_byte_order(self):
        with self.run_fault("byte-order-packet:1") as emu:
            s = Session(emu)
            job = submit_and_start(s)
            page = s.peer.page()
            self.assertEqual([o for o, _ in page[:3]], [LITTLE_ENDIAN, BIG_ENDIAN, LITTLE_ENDIAN])
            sent = pnm_rows(read_file(emu, f"page-{job}-1.sent.pnm"))[2]
            self.assertEqual(page_data(page), b"".join(sent))
            self.assertEqual(page[-1][1]["totalLines"], 50)

    def test_end_of_job_without_end_of_page(self):
        with self.run_fault("eoj-without-eop") as emu:
            s = Session(emu)
            submit_and_start(s)
            last = s.peer.page()[-1][1]
            self.assertEqual((last["endOfJob"], last["endOfPage"], last["totalLines"]),
                             (True, False, 50))

    def test_device_cancels_after_k_packets(self):
        with self.run_fault("device-cancel:2") as emu:
            s = Session(emu)
            submit_and_start(s)
            page = s.peer.page()
            self.assertEqual([(len(p["buffer"]), p["jobCancelled"]) for _, p in page],
                             [(PACKET, False), (PACKET, False), (0, True)])
            self.assertEqual(s("GetStatus")[1][0]["currentJobId"], 0)

    def test_odd_splits_cross_packet_boundaries(self):
        with self.run_fault("odd-splits", usb=True) as emu:
            s = Session(emu, usb=True)
            first = len(s.peer.source.transfers) + 1  # after the SubmitJob reply
            submit_and_start(s)
            page = s.peer.page()
            left = sum(packet_octets(len(p["buffer"])) for _, p in page)
            expected = []
            for size in itertools.cycle(ODD_SIZES):
                expected.append(min(size, left))
                left -= expected[-1]
                if not left:
                    break
            self.assertEqual(s.peer.source.transfers[first:], expected)
            self.assertEqual(page[-1][1]["totalLines"], 50)

    def test_an_empty_packet_ends_the_page(self):
        with self.run_fault("empty-eop-packet") as emu:
            s = Session(emu)
            submit_and_start(s)
            page = s.peer.page()
            self.assertEqual(sum(len(p["buffer"]) for _, p in page), 100 * 50)
            self.assertFalse(any(p["endOfPage"] for _, p in page[:-1]))
            self.assertEqual((len(page[-1][1]["buffer"]), page[-1][1]["endOfPage"]), (0, True))

    def test_a_short_page_ends_after_its_rows(self):
        with self.run_fault("short-page:20") as emu:
            s = Session(emu)
            submit_and_start(s)
            page = s.peer.page()
            self.assertTrue(page[-1][1]["endOfPage"])
            self.assertFalse(any(p["endOfPage"] for _, p in page[:-1]))
            self.assertEqual(page[-1][1]["totalLines"], 20)
            width, height, rows = pnm_rows(read_file(emu, "page-1-1.pnm"))
            self.assertEqual((width, height), (100, 20), "the page a driver should deliver")
            self.assertEqual(page_data(page), b"".join(rows))

    def test_an_overlong_first_packet(self):
        with self.run_fault("overlong-packet:70000") as emu:
            s = Session(emu)
            submit_and_start(s)
            page = s.peer.page()
            self.assertEqual(len(page[0][1]["buffer"]), 70000)
            self.assertEqual(sum(len(p["buffer"]) for _, p in page[1:]), 100 * 50)

    def test_device_result_in_place_of_success(self):
        with scanner(faults=["device-result:3@SubmitJob#1"]) as emu:
            s = Session(emu)
            status, (_, job) = s("SubmitJob", ticket2(s.peer))
            self.assertEqual((status, job), (3, 0))
            self.assertEqual(s("GetStatus")[1][0]["currentJobId"], 0)
            self.assertEqual(s("SubmitJob", ticket2(s.peer))[0], 0)  # once only
            self.assertIn("device-result tcp SubmitJob 3", trace_lines(emu))


class UsbPageTest(unittest.TestCase):
    def test_page_over_the_channel_in_transfers(self):
        big = USB_TRANSFER_SIZE + 4000
        with scanner(usb=True, packet_octets=big) as emu:
            s = Session(emu, usb=True)
            status, (_, job) = s("SubmitJob", ticket2(s.peer, xExtent=1200, yExtent=600))
            self.assertEqual(status, 0)
            self.assertIn("binding usb ff cc 00 matched", trace_lines(emu))
            first = len(s.peer.source.transfers)
            s("StartPage", job)
            page = s.peer.page()
            transfers = s.peer.source.transfers[first:]
            self.assertTrue(all(t <= USB_TRANSFER_SIZE for t in transfers))
            # every packet starts a transfer of its own: full ones, then the packet's rest
            expected = []
            for _, p in page:
                size = packet_octets(len(p["buffer"]))
                expected += [USB_TRANSFER_SIZE] * (size // USB_TRANSFER_SIZE)
                expected += [size % USB_TRANSFER_SIZE] if size % USB_TRANSFER_SIZE else []
            self.assertEqual(transfers, expected)
            sent = pnm_rows(read_file(emu, f"page-{job}-1.sent.pnm"))[2]
            self.assertEqual(page_data(page), b"".join(sent))

    def test_binding_of_another_interface_is_refused(self):
        with scanner(usb=True) as emu:
            s = Session(emu, usb=True)
            status, _ = s("SubmitJob", ticket2(s.peer, usbSubclass=0x01, usbProtocol=0x01))
            self.assertEqual(status, 1)
            self.assertIn("binding usb ff 01 01 unmatched", trace_lines(emu))
