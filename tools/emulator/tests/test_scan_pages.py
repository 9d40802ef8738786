"""Pages as the device sends them, read back by the emulator's own codec:
each kind of page, orientations, realignment, feeder jobs and cancels."""

import json
import os
import subprocess
import tempfile
import unittest
from unittest import mock

from .. import capabilities, limits, page_source
from ..device_interfaces import Scan2Ex
from ..limits import REALIGNMENT_RUN
from ..scan_interface import Scan
from .scan_peer import (connect_tcp, pnm_rows, read_file, root_key, scanner, ticket1, ticket2,
                        trace_lines, wait_for_line)
from .test_scan_service import Session

GREY = {"colorMode": 6, "bitDepth": 8}
JPEG = {"compression": 2, "compressionQFactor": 50}


def page_data(page):
    return b"".join(p["buffer"] for _, p in page)


def djpeg(octets):
    done = subprocess.run(["djpeg", "-pnm"], input=octets, capture_output=True, check=True,
                          timeout=30)
    return pnm_rows(done.stdout)


def largest_difference(a, b):
    return max(abs(x - y) for ra, rb in zip(a, b, strict=True) for x, y in zip(ra, rb, strict=True))


def scan_page(s, **members):
    """Submit a one-page job and start it; (job id, page packets)."""
    status, (_, job) = s("SubmitJob", ticket2(s.peer, **members))
    assert status == 0, status
    s("StartPage", job)
    return job, s.peer.page()


class PageKindTest(unittest.TestCase):
    def test_raw_pages_are_the_expected_rows(self):
        cases = [("grey", GREY, "raw"), ("colour", {}, "raw"),
                 ("sYCC", {"colorMode": 4}, "sycc")]
        for name, members, form in cases:
            with self.subTest(name), scanner(packet_octets=1000) as emu:
                s = Session(emu)
                job, page = scan_page(s, **members)
                width, height, rows = pnm_rows(read_file(emu, f"page-{job}-1.pnm"))
                sent = pnm_rows(read_file(emu, f"page-{job}-1.sent.pnm"))[2]
                self.assertEqual(page_data(page), b"".join(sent))
                self.assertTrue(all(len(p["buffer"]) == 1000 for _, p in page[:-1]))
                flags = [(p["endOfPage"], p["endOfJob"], p["totalLines"]) for _, p in page]
                self.assertEqual(flags, [(False, False, 0)] * (len(page) - 1) + [(True, True, 50)])
                if form == "raw":
                    self.assertEqual(sent, rows)
                else:  # YCbCr samples of the same pixels: grey stays near Y
                    self.assertNotEqual(sent, rows)
                self.assertIn(f"page-rendered {job} 1 {form} {len(page_data(page))} 50",
                              trace_lines(emu))
                traced = [l for l in trace_lines(emu) if l.startswith(f"packet {job} 1 ")]
                self.assertEqual(traced, [
                    f"packet {job} 1 {n} {len(p['buffer'])} {int(p['endOfPage'])} 0 "
                    f"{int(p['endOfJob'])} little" for n, (_, p) in enumerate(page)])

    def test_jpeg_pages_decode_to_the_page(self):
        cases = [("grey", GREY, "jpeg"), ("sYCC colour", {"colorMode": 4}, "jpeg"),
                 ("RGB colour", {"colorMode": 1}, "jpeg-rgb")]
        flatbed = capabilities.load("flatbed").records2
        for mode in flatbed["inputSources"][0]["colorModes"]:
            mode["compressionTypes"] = [1, 2]
        flatbed["inputSources"][0]["colorModes"].append(
            dict(flatbed["inputSources"][0]["colorModes"][0], colorModeType=1))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "caps.json")
            with open(path, "w") as f:
                json.dump({"capabilities": flatbed,
                           "capabilitiesEx": capabilities.load("flatbed").records2x}, f)
            for name, members, form in cases:
                with self.subTest(name), scanner(caps=path) as emu:
                    s = Session(emu)
                    job, page = scan_page(s, **members, **JPEG)
                    stream = page_data(page)
                    self.assertEqual(stream, read_file(emu, f"page-{job}-1.jpg"))
                    self.assertEqual(stream[:2], b"\xff\xd8")
                    _, _, decoded = djpeg(stream)
                    _, _, expected = pnm_rows(read_file(emu, f"page-{job}-1.pnm"))
                    self.assertLess(largest_difference(decoded, expected), 40)
                    self.assertIn(f"page-rendered {job} 1 {form} {len(stream)} 50",
                                  trace_lines(emu))


class OrientationTest(unittest.TestCase):
    def test_each_orientation_is_undone_by_its_reflection(self):
        layout = page_source.Layout(100, 50, 8)
        upright = page_source.original(layout, 1)
        undo = {1: lambda r: r, 2: lambda r: [x[::-1] for x in r[::-1]],
                3: lambda r: r[::-1], 4: lambda r: [x[::-1] for x in r]}
        caps = capabilities.load("flatbed")
        with tempfile.TemporaryDirectory() as folder:
            for orientation, back in undo.items():
                with self.subTest(orientation):
                    path = os.path.join(folder, f"caps{orientation}.json")
                    with open(path, "w") as f:
                        json.dump({"capabilities": caps.records2, "capabilitiesEx": caps.records2x,
                                   "orientations": {"3": orientation}}, f)
                    with scanner(caps=path) as emu:
                        s = Session(emu)
                        _, page = scan_page(s, **GREY)
                        self.assertEqual({p["imageOrientation"] for _, p in page}, {orientation})
                        data = page_data(page)
                        rows = [data[i * 100:(i + 1) * 100] for i in range(50)]
                        self.assertEqual(back(rows), upright)

    def test_colour_rows_reverse_by_pixel(self):
        layout = page_source.Layout(2, 1, 24)
        row = bytes(range(6))
        self.assertEqual(page_source.oriented([row], layout, 4), [bytes([3, 4, 5, 0, 1, 2])])


class RealignmentTest(unittest.TestCase):
    def test_offsets_in_runs_before_any_packet(self):
        width = 2 * REALIGNMENT_RUN + 904 // 10  # three runs
        with scanner(caps="adapter", packet_octets=4096) as emu:
            s = Session(emu)
            t = ticket2(s.peer, xResolution=600, yResolution=600, xExtent=width, yExtent=60,
                        **GREY)
            status, (_, job) = s("SubmitJob", t)
            self.assertEqual(status, 0)
            s("StartPage", job)
            s.peer.sock.settimeout(0.5)
            with self.assertRaises(TimeoutError):  # nothing before the exchange
                s.peer.sock.recv(1, 2)  # MSG_PEEK
            s.peer.sock.settimeout(5)
            status, (info,) = s("GetRealignmentInfo", servant=Scan2Ex)
            self.assertEqual((status, info["needsRealignment"], info["lColumns"], info["lChannels"]),
                             (0, True, width, 3))
            data = {"cancel": False, "channel_offsets": [], "offsets": [], "offsets_size": width,
                    "offset_read": 0}
            offsets, runs = [], []
            while len(offsets) < width:
                status, (data,) = s("GetRealignmentData", data, servant=Scan2Ex)
                self.assertEqual(status, 0)
                runs.append(len(data["offsets"]))
                offsets += data["offsets"]
                data["offset_read"] = len(offsets)
            self.assertEqual(runs, [REALIGNMENT_RUN, REALIGNMENT_RUN, width - 2 * REALIGNMENT_RUN])
            self.assertEqual(data["channel_offsets"], [0, 16, 32])
            rows_sent = page_data(s.peer.page())
            sent = [rows_sent[i * width:(i + 1) * width] for i in range(60)]
            # realign as the driver does with whole-row offsets: row m of column i from row m + d
            realigned = [bytes(sent[m + o // 16][i] if m + o // 16 < 60 else 0xFF
                               for i, o in enumerate(offsets)) for m in range(60)]
            self.assertEqual(realigned, pnm_rows(read_file(emu, f"page-{job}-1.pnm"))[2])
            self.assertGreater(max(offsets), 0)


    def test_every_page_of_a_feeder_job_has_its_exchange(self):
        feeder = capabilities.load("feeder")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "caps.json")
            with open(path, "w") as f:
                json.dump({"capabilities": feeder.records2,
                           "capabilitiesEx": dict(feeder.records2x, mayNeedRealignment=1),
                           "feederSheets": 2}, f)
            with scanner(caps=path) as emu:
                s = Session(emu)
                status, (_, job) = s("SubmitJob", ticket2(s.peer, inputSource=1, **GREY))
                for number in (1, 2):
                    s("StartPage", job)
                    status, (info,) = s("GetRealignmentInfo", servant=Scan2Ex)
                    data = {"cancel": False, "channel_offsets": [], "offsets": [],
                            "offsets_size": info["lColumns"], "offset_read": 0}
                    status, (data,) = s("GetRealignmentData", data, servant=Scan2Ex)
                    self.assertEqual((status, len(data["offsets"])), (0, 100))
                    self.assertEqual(s.peer.page()[-1][1]["endOfJob"], number == 2)
                self.assertNotIn("realignment-wait-ended", " ".join(trace_lines(emu)))

    def test_realignment_answers_out_of_turn(self):
        with scanner(caps="adapter") as emu:
            s = Session(emu)
            self.assertEqual(s("GetRealignmentInfo", servant=Scan2Ex)[0], 3)  # no page started
            data = {"cancel": False, "channel_offsets": [], "offsets": [], "offsets_size": 0,
                    "offset_read": 0}
            self.assertEqual(s("GetRealignmentData", data, servant=Scan2Ex)[0], 3)
        with scanner() as emu:  # a device that never needs it
            s = Session(emu)
            status, (info,) = s("GetRealignmentInfo", servant=Scan2Ex)
            self.assertEqual((status, info["needsRealignment"]), (0, False))

    def test_a_page_whose_offsets_nobody_fetches_goes_in_the_end(self):
        with mock.patch.object(limits, "REALIGNMENT_WAIT_SECONDS", 0.4), \
                scanner(caps="adapter") as emu:
            s = Session(emu)
            status, (_, job) = s("SubmitJob", ticket2(s.peer, **GREY))
            s("StartPage", job)
            self.assertTrue(s.peer.page()[-1][1]["endOfJob"])
            self.assertIn(f"realignment-wait-ended {job} 1", trace_lines(emu))


class FirstGenerationTest(unittest.TestCase):
    def test_a_page_through_scan(self):
        with scanner(device="scan1") as emu:
            peer = connect_tcp(emu)
            key = root_key(emu).profiles[0].object_key
            status, (_, job) = peer.invoke(key, Scan, "SubmitJob", ticket1(peer, **GREY))
            self.assertEqual(status, 0)
            peer.invoke(key, Scan, "StartPage", job)
            page = peer.page()
            self.assertEqual(page_data(page),
                             b"".join(pnm_rows(read_file(emu, f"page-{job}-1.pnm"))[2]))

    def test_duplex_back_sides_follow_the_tickets_preference(self):
        with scanner(device="scan1", caps="feeder") as emu:
            peer = connect_tcp(emu)
            key = root_key(emu).profiles[0].object_key
            t = ticket1(peer, inputSource=2, duplexFirstPreference=1, duplexSecondPreference=3,
                        **GREY)
            status, (_, job) = peer.invoke(key, Scan, "SubmitJob", t)
            orientations = []
            for _ in range(2):
                peer.invoke(key, Scan, "StartPage", job)
                orientations.append(peer.page()[-1][1]["imageOrientation"])
            self.assertEqual(orientations, [1, 1])  # the device offers 1 too, asked for first


class FeederTest(unittest.TestCase):
    def test_simplex_job_runs_until_the_feeder_is_empty(self):
        with scanner(caps="feeder") as emu:
            s = Session(emu)
            self.assertEqual(s("GetStatus"), (0, [{"adfState": 2, "currentJobId": 0}]))
            status, (_, job) = s("SubmitJob", ticket2(s.peer, inputSource=1, **GREY))
            ends = []
            for number in (1, 2, 3):
                s("StartPage", job)
                last = s.peer.page()[-1][1]
                ends.append((last["endOfPage"], last["endOfJob"]))
            self.assertEqual(ends, [(True, False), (True, False), (True, True)])
            self.assertEqual(s("GetStatus"), (0, [{"adfState": 1, "currentJobId": 0}]))
            self.assertEqual(s("SubmitJob", ticket2(s.peer, inputSource=1, **GREY))[0], 3)

    def test_duplex_back_sides_come_reflected(self):
        with scanner(caps="feeder") as emu:
            s = Session(emu)
            status, (_, job) = s("SubmitJob", ticket2(s.peer, inputSource=2, **GREY))
            orientations = []
            for _ in range(6):
                s("StartPage", job)
                orientations.append(s.peer.page()[-1][1]["imageOrientation"])
            self.assertEqual(orientations, [1, 3] * 3)


class CancelTest(unittest.TestCase):
    def test_cancel_mid_page_ends_with_a_cancelled_packet(self):
        with scanner() as emu:
            s = Session(emu)
            # 4 MB of grey: more than the connection holds while nobody reads, so the
            # device is still sending when the cancel arrives
            big = ticket2(s.peer, xResolution=600, yResolution=600, xExtent=2000, yExtent=2000,
                          **GREY)
            status, (_, job) = s("SubmitJob", big)
            s("StartPage", job)
            s("CancelJob", job)
            self.assertTrue(wait_for_line(emu, f"cancel {job} accepted"))
            page = s.peer.page()
            last = page[-1][1]
            self.assertEqual((last["jobCancelled"], last["endOfPage"], last["buffer"]),
                             (True, False, b""))
            self.assertLess(len(page_data(page)), 2000 * 2000)
            self.assertEqual(s("GetStatus")[1][0]["currentJobId"], 0)

    def test_cancel_before_the_offsets_ends_the_page_at_once(self):
        with scanner(caps="adapter") as emu:
            s = Session(emu)
            status, (_, job) = s("SubmitJob", ticket2(s.peer, **GREY))
            s("StartPage", job)
            s("CancelJob", job)
            ((_, packet),) = s.peer.page()
            self.assertTrue(packet["jobCancelled"])

    def test_cancel_after_the_end_of_a_page(self):
        with scanner(caps="feeder") as emu:
            s = Session(emu)
            status, (_, job) = s("SubmitJob", ticket2(s.peer, inputSource=1, **GREY))
            s("StartPage", job)
            self.assertTrue(s.peer.page()[-1][1]["endOfPage"])
            s("CancelJob", job)
            ((_, packet),) = s.peer.page()
            self.assertTrue(packet["jobCancelled"])
            s("CancelJob", job)
            self.assertTrue(wait_for_line(emu, f"cancel {job} ignored"))
