"""The scanner's objects and answers: shapes, capabilities, reservations,
tickets and their binding."""

import json
import os
import socket
import tempfile
import time
import unittest

from .. import capabilities
from ..device_interfaces import DEVICE_ID, SCAN2_ID, SCAN2EX_ID, Scan2, Scan2Ex
from ..probe import REPOSITORY_ID as PROBE_ID, Probe
from ..reservations import Reservations
from ..scan_interface import SCAN_ID, Scan
from .client import ADDRESS
from .scan_peer import (connect_tcp, connect_usb, query, root_key, scanner, ticket1, ticket2, trace_lines)

IDS = (DEVICE_ID, SCAN_ID, SCAN2_ID, SCAN2EX_ID)


def key_of(ref):
    return ref.profiles[0].object_key


class Session:
    """A peer that has connected as the driver does: root, Scan2 and Scan2Ex."""

    def __init__(self, emu, usb=False):
        self.peer = connect_usb(emu) if usb else connect_tcp(emu)
        self.device = key_of(root_key(emu, "usb" if usb else "tcp"))
        self.scan2 = key_of(query(self.peer, self.device, SCAN2_ID))
        ex = query(self.peer, self.device, SCAN2EX_ID)
        self.scan2ex = None if ex.is_nil() else key_of(ex)

    def __call__(self, name, *args, servant=Scan2):
        key = self.scan2ex if servant is Scan2Ex else self.scan2
        return self.peer.invoke(key, servant, name, *args)


class ShapeTest(unittest.TestCase):
    def test_each_shape_answers_its_interfaces(self):
        # shape: root type, _is_a answers of the root, QueryInterface answers
        cases = {
            "scan2ex": (DEVICE_ID, {DEVICE_ID}, {SCAN2_ID: SCAN2_ID, SCAN2EX_ID: SCAN2EX_ID}),
            "scan2": (DEVICE_ID, {DEVICE_ID}, {SCAN2_ID: SCAN2_ID}),
            "device-scan1": (DEVICE_ID, {DEVICE_ID}, {SCAN_ID: SCAN_ID}),
            "neither": (DEVICE_ID, {DEVICE_ID}, {}),
            "scan1": (SCAN_ID, {SCAN_ID}, None),
        }
        for shape, (root_type, is_a, answers) in cases.items():
            with self.subTest(shape), scanner(device=shape) as emu:
                root = root_key(emu)
                peer = connect_tcp(emu)
                self.assertEqual(root.type_id, root_type)
                for rid in IDS + (PROBE_ID,):
                    yes = peer.invoke(key_of(root), Probe, "_is_a", rid)[0]
                    self.assertEqual(yes, rid in is_a, rid)
                if answers is not None:
                    for rid in IDS:
                        ref = query(peer, key_of(root), rid)
                        self.assertEqual(ref.type_id if not ref.is_nil() else None,
                                         answers.get(rid), rid)

    def test_test_object_stays_served(self):
        with scanner() as emu:
            peer = connect_tcp(emu)
            probe = emu.references.reference("probe", "tcp")
            self.assertEqual(peer.invoke(key_of(probe), Probe, "add", 2, 3)[0], 5)


class AnswersTest(unittest.TestCase):
    def test_capabilities_of_both_generations_and_the_extension(self):
        with scanner(caps="adapter") as emu:
            s = Session(emu)
            caps = capabilities.load("adapter")
            self.assertEqual(s("GetCapabilities"), (0, [caps.records2]))
            self.assertEqual(s("GetCapabilitiesEx", servant=Scan2Ex), (0, [caps.records2x]))
            self.assertEqual(s("QueryTMAOrientation", 0), (0, [1]))
        with scanner(device="scan1") as emu:
            peer = connect_tcp(emu)
            result, (caps1,) = peer.invoke(key_of(root_key(emu)), Scan, "GetCapabilities")
            self.assertEqual(caps1, capabilities.load("flatbed").records1())

    def test_spf_file_by_shape(self):
        cases = [("flatbed", 0, 1), ("feeder", 0, 2), ("adapter", 4, 0)]
        for shape, result, encryption in cases:
            with self.subTest(shape), scanner(caps=shape) as emu:
                s = Session(emu)
                status, (text, code) = s("GetSpfFile")
                self.assertEqual((status, code), (result, encryption))
                self.assertEqual(text, capabilities.load(shape).spf_file or "")

    def test_user_ready_attribute(self):
        with scanner() as emu:
            s = Session(emu)
            self.assertEqual(s("_get_userReadyToScan")[0], 1)
            s("_set_userReadyToScan", 2)
            self.assertEqual(s("_get_userReadyToScan")[0], 2)

    def test_reservation_is_one_clients_at_a_time(self):
        with scanner() as emu:
            first, second = Session(emu), Session(emu)
            self.assertEqual(first("Reserve", 30), (0, [1]))
            self.assertEqual(first("Reserve", 30), (0, [1]))  # its own again
            self.assertEqual(second("Reserve", 30), (3, [0]))
            self.assertEqual(second("SubmitJob", ticket2(second.peer))[0], 3)
            self.assertEqual(second("Unreserve", 1), (1, []))
            self.assertEqual(first("Unreserve", 1), (0, []))
            self.assertEqual(second("Reserve", 30), (0, [2]))
            self.assertEqual(second("SubmitJob", ticket2(second.peer, reservationId=1))[0], 1)
            second.peer.close()  # its reservation goes with its connection
            self.assertTrue(_eventually(lambda: first("Reserve", 30) == (0, [3])))


def _eventually(check, tries=50):
    for _ in range(tries):
        if check():
            return True
        time.sleep(0.05)
    return False


class TicketTest(unittest.TestCase):
    def test_geometry_from_the_ticket(self):
        with scanner() as emu:
            s = Session(emu)
            cases = [
                ({}, [100, 50, 300]),
                ({"colorMode": 6, "bitDepth": 8, "xResolution": 150}, [150, 50, 150]),
                # the window is in the device's unit whatever code the ticket carries
                ({"coordinates": 2}, [100, 50, 300]),
                ({"coordinates": 4}, [100, 50, 300]),
                ({"xExtent": 607, "xResolution": 75, "colorMode": 6, "bitDepth": 8},
                 [75, 50, 75]),
                ({"xExtent": 5100, "yExtent": 7020}, [850, 1170, 2550]),  # the whole platen
            ]
            for members, sizes in cases:
                with self.subTest(members):
                    t = ticket2(s.peer, **members)
                    self.assertEqual(s("GetBufferInfo", t), (0, [t, *sizes]))

    def test_the_window_is_read_in_the_devices_own_unit(self):
        shape = {"capabilities": dict(capabilities.load("flatbed").records2, coordinates=4),
                 "capabilitiesEx": capabilities.load("flatbed").records2x}
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "caps.json")
            with open(path, "w") as f:
                json.dump(shape, f)
            with scanner(caps=path) as emu:
                s = Session(emu)
                t = ticket2(s.peer, xExtent=2400, yExtent=1200)  # 1 by 1/2 inch in 1/2400
                self.assertEqual(s("GetBufferInfo", t), (0, [t, 100, 50, 300]))
                self.assertEqual(s("GetBufferInfo", ticket2(s.peer, xExtent=5101))[0], 1)

    def test_refused_tickets(self):
        cases = {
            "xResolution": {"xResolution": 2400},
            "yResolution": {"yResolution": 50},
            "colorMode": {"colorMode": 11},
            "compression": {"compression": 3},
            "compressionQFactor": {"compression": 2, "colorMode": 4, "compressionQFactor": 0},
            "inputSource": {"inputSource": 1},
            "greyChannel": {"colorMode": 6, "bitDepth": 8, "greyChannel": 4},
            "window": {"xExtent": 5101},
            "gammaTable": {"gammaTable": bytes(5)},
            "coordinates": {"coordinates": 7},
        }
        with scanner() as emu:
            s = Session(emu)
            for reason, members in cases.items():
                with self.subTest(reason):
                    self.assertEqual(s("GetBufferInfo", ticket2(s.peer, **members))[0], 1)
                    self.assertEqual(trace_lines(emu)[-2], f"ticket-refused tcp GetBufferInfo {reason}")
            whole_platen = ticket2(s.peer, xResolution=1200, yResolution=2400, xExtent=5100,
                                   yExtent=7020)  # 860 MB of colour
            self.assertEqual(s("GetBufferInfo", whole_platen)[0], 2)
            self.assertEqual(trace_lines(emu)[-2], "ticket-refused tcp GetBufferInfo size")

    def test_adapter_resolutions_are_quantised(self):
        with scanner(caps="adapter") as emu:
            s = Session(emu)
            film = {"inputSource": 4, "bwDither": True}
            self.assertEqual(s("GetBufferInfo", ticket2(s.peer, xResolution=600, yResolution=600,
                                                        **film))[0], 0)
            self.assertEqual(s("GetBufferInfo", ticket2(s.peer, xResolution=450, yResolution=600,
                                                        **film))[0], 1)

    def test_binding_must_name_the_drivers_end(self):
        with scanner() as emu:
            s, other = Session(emu), Session(emu)
            host, port = other.peer.local()  # another open connection of this client
            elsewhere = socket.create_connection((ADDRESS, emu.service_port), timeout=5,
                                                 source_address=("127.0.0.2", 0))
            foreign = elsewhere.getsockname()  # a connection of another client
            cases = [
                ("the requesting connection", {}, 0, "matched", s.peer),
                ("another open connection", {"port": port}, 0, "matched", other.peer),
                ("another client's connection", {"hostName": foreign[0], "port": foreign[1]}, 1,
                 "unmatched", None),
                ("a port nobody holds", {"port": 1}, 1, "unmatched", None),
                ("the USB form over TCP", {"transportType": 1}, 1, "unmatched", None),
            ]
            for name, members, result, verdict, data in cases:
                with self.subTest(name):
                    status, (_, job) = s("SubmitJob", ticket2(s.peer, **members))
                    self.assertEqual(status, result)
                    line = next(l for l in reversed(trace_lines(emu)) if l.startswith("binding"))
                    self.assertTrue(line.endswith(verdict), line)
                    if data is not None:  # the job's cancel packet goes where its pages would
                        s("CancelJob", job)
                        ((_, packet),) = data.page()
                        self.assertTrue(packet["jobCancelled"])
            elsewhere.close()

    def test_first_generation_ticket(self):
        with scanner(device="scan1") as emu:
            peer = connect_tcp(emu)
            key = key_of(root_key(emu))
            t = ticket1(peer)
            self.assertEqual(peer.invoke(key, Scan, "GetBufferInfo", t), (0, [t, 100, 50, 300]))
            status, (back, job) = peer.invoke(key, Scan, "SubmitJob", t)
            self.assertEqual((status, back, job), (0, t, 1))


class CapsFileTest(unittest.TestCase):
    def test_a_tests_own_shape_and_broken_ones(self):
        good = capabilities.load("flatbed").records2
        ex = capabilities.load("flatbed").records2x
        cases = [
            ("own shape", {"capabilities": good, "capabilitiesEx": ex, "spfFile": None}, None),
            ("no extension", {"capabilities": good}, "capabilitiesEx"),
            ("member missing", {"capabilities": {"modelId": "x"}, "capabilitiesEx": ex},
             "ScanCapabilities2"),
            ("negative count", {"capabilities": dict(good, coordinates=-1), "capabilitiesEx": ex},
             "ScanCapabilities2"),
            ("bad orientation", {"capabilities": good, "capabilitiesEx": ex,
                                 "orientations": {"3": 0}}, "orientation"),
            ("not an object", [1], "JSON object"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "caps.json")
            for name, shape, error in cases:
                with self.subTest(name):
                    with open(path, "w") as f:
                        json.dump(shape, f)
                    if error is None:
                        self.assertIsNone(capabilities.load(path).spf_file)
                    else:
                        with self.assertRaisesRegex(ValueError, error):
                            capabilities.load(path)


class ReservationTimeTest(unittest.TestCase):
    def test_a_reservation_lapses_after_its_time_out_unless_a_job_renews_it(self):
        now = [0.0]
        r = Reservations(clock=lambda: now[0])
        first, second = object(), object()
        self.assertEqual(r.reserve(first, 30), (0, 1))
        now[0] = 20.0
        self.assertEqual(r.admits(first, 1), 0)  # renews until 50
        now[0] = 45.0
        self.assertEqual(r.reserve(second, 30), (3, 0))
        self.assertEqual(r.admits(first, 2), 1)  # the holder with a wrong id
        now[0] = 51.0
        self.assertEqual(r.reserve(second, 0), (0, 2))  # 0: held until released
        now[0] = 1e6
        self.assertEqual((r.admits(first, 0), r.holder_id(second)), (3, 2))

    def test_a_sticky_reservation_outlives_its_holders_connection(self):
        r = Reservations(sticky=True)
        first, second = object(), object()
        self.assertEqual(r.reserve(first, 0), (0, 1))
        r.release(first)  # its connection closed
        self.assertEqual(r.reserve(second, 0), (3, 0))
        self.assertEqual(r.admits(second, 1), 0)  # the id itself admits
        self.assertEqual(r.unreserve(second, 2), 1)
        self.assertEqual(r.unreserve(second, 1), 0)
        self.assertEqual(r.reserve(second, 0), (0, 2))
