"""The emulator over TCP: the root exchange, requests by schema and the faults."""

import os
import socket
import struct
import tempfile
import unittest

from .. import giop
from ..cdr import BIG_ENDIAN, LITTLE_ENDIAN
from ..ior import Ior
from ..probe import REPOSITORY_ID
from ..profiles import IIOP_PROTOCOL, BrokerKey, IiopProfile
from .client import (ADDRESS, ROOT_REQUEST, call, connect, parse_reply, probe_key, read_message,
                     receive_exactly, request, root_text_tcp, running)


class RootExchangeTest(unittest.TestCase):
    def test_answer_names_the_service_port_and_the_probe(self):
        with running() as emu:
            text = root_text_tcp(emu)
        ior = Ior.from_string(text)
        self.assertEqual(ior.type_id, REPOSITORY_ID)
        (profile,) = ior.profiles
        self.assertIsInstance(profile, IiopProfile)
        self.assertEqual((profile.host, profile.port), (ADDRESS, emu.service_port))
        self.assertEqual(BrokerKey.decode(profile.object_key, IIOP_PROTOCOL),
                         BrokerKey("emulator", "probe"))

    def test_request_octets_other_than_the_exchange_get_no_answer(self):
        with running() as emu, connect(emu.root_port) as s:
            s.sendall(bytes.fromhex("47494F50 0100 01 07 00000001"))
            assert_dropped(self, s)

    def test_trace_tells_connections_by_port(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "trace")
            with running(trace_path=path) as emu:
                root_text_tcp(emu)
                with connect(emu.service_port) as s:
                    for request_id in (1, 2):
                        call(s, request_id, probe_key(emu), "lastNotice")
            with open(path) as f:
                lines = f.read().splitlines()
        self.assertEqual(lines, ["connect root", f"root-request tcp {ROOT_REQUEST.hex()}",
                                 "connect service", "request tcp lastNotice 1 1",
                                 "request tcp lastNotice 2 1"])

    def test_big_endian_emulator_sends_a_big_endian_reference(self):
        with running(byte_order=BIG_ENDIAN) as emu:
            text = root_text_tcp(emu)
        self.assertTrue(text.startswith("IOR:00"))
        self.assertEqual(Ior.from_string(text).profiles[0].port, emu.service_port)


def string_arg(text):
    return lambda w: w.string(text)


class RequestTest(unittest.TestCase):
    def setUp(self):
        self._running = running()
        self.emu = self._running.__enter__()
        self.key = probe_key(self.emu)
        self.sock = connect(self.emu.service_port)

    def tearDown(self):
        self.sock.close()
        self._running.__exit__(None, None, None)

    def test_is_a(self):
        cases = [(REPOSITORY_ID, True), ("IDL:CORBA/Object:1.0", True), ("IDL:Scan2:1.0", False)]
        for request_id, (repository_id, answer) in enumerate(cases):
            with self.subTest(repository_id):
                rid, status, r = call(self.sock, request_id, self.key, "_is_a",
                                      string_arg(repository_id))
                self.assertEqual((rid, status, r.boolean(), r.octets_left()),
                                 (request_id, giop.NO_EXCEPTION, answer, 0))

    def test_hand_built_is_a_request(self):
        key = self.key
        octets = (bytes.fromhex("47494F50 0100 01 00 FFFFFFFF 00000000 2A000000 01 000000")
                  + len(key).to_bytes(4, "little") + key + bytes(-len(key) % 4)
                  + bytes.fromhex("05000000") + b"_is_a" + bytes(3) + bytes(4)
                  + len(REPOSITORY_ID).to_bytes(4, "little") + REPOSITORY_ID.encode())
        self.sock.sendall(octets)
        self.assertEqual(read_message(self.sock), bytes.fromhex(
            "47494F50 0100 01 01 0D000000 00000000 2A000000 00000000 01"))

    def test_echoes_and_values_of_every_width(self):
        big = bytes(range(256)) * 40  # over one 4096-octet buffer
        rid, status, r = call(self.sock, 1, self.key, "echoOctets", lambda w: w.octet_seq(big))
        self.assertEqual((status, r.octet_seq()), (0, big))
        _, _, r = call(self.sock, 2, self.key, "echoString", string_arg("abc"))
        self.assertEqual(r.string(), "abc")
        _, _, r = call(self.sock, 3, self.key, "add", lambda w: (w.long(2**31 - 1), w.long(1)))
        self.assertEqual(r.long(), -2**31)

        def halve_args(w):
            w.double(-5.0)
            w.long(41)
        _, _, r = call(self.sock, 4, self.key, "halve", halve_args)
        self.assertEqual((r.double(), r.long(), r.boolean(), r.octets_left()), (-2.5, 42, True, 0))

    def test_big_endian_request_gets_the_emulators_order(self):
        _, status, r = call(self.sock, 7, self.key, "add", lambda w: (w.long(-3), w.long(1)),
                            order=BIG_ENDIAN)
        self.assertEqual((status, r.byte_order, r.long()), (0, LITTLE_ENDIAN, -2))

    def test_oneway_gets_no_reply_and_takes_effect(self):
        self.sock.sendall(request(1, self.key, "notify", string_arg("hi"), response=False))
        rid, _, r = call(self.sock, 2, self.key, "lastNotice")
        self.assertEqual((rid, r.string()), (2, "hi"))

    def test_lookup_returns_references(self):
        _, _, r = call(self.sock, 1, self.key, "lookup", string_arg("probe"))
        ior = Ior.read(r)
        self.assertEqual(ior.profiles[0].object_key, self.key)
        _, _, r = call(self.sock, 2, self.key, "lookup", string_arg("none"))
        self.assertTrue(Ior.read(r).is_nil())

    def test_sized_request_and_locate_request_keep_the_connection(self):
        self.sock.sendall(bytes.fromhex("47494F50 0100 01 03 08000000 09000000 00000000"))
        rid, _, r = call(self.sock, 5, self.key, "echoString", string_arg("x"), size=True)
        self.assertEqual((rid, r.string()), (5, "x"))

    def test_unknown_object_or_operation(self):
        other = BrokerKey("emulator", "ghost").encode(IIOP_PROTOCOL, LITTLE_ENDIAN)
        cases = [("unknown object", other, "_is_a", "IDL:CORBA/InvalidObjRef:1.0", 3),
                 ("unknown operation", self.key, "zap", "IDL:CORBA/BadOperation:1.0", 7)]
        for name, key, operation, repository_id, minor in cases:
            with self.subTest(name), connect(self.emu.service_port) as s:
                _, status, r = call(s, 1, key, operation, size=True)
                # completed NO (1)
                self.assertEqual((status, r.string(), r.ulong(), r.ulong()),
                                 (giop.SYSTEM_EXCEPTION, repository_id, minor, 1))
                # a sized request's end is known: the connection goes on
                _, status, _ = call(s, 2, self.key, "lastNotice")
                self.assertEqual(status, 0)

    def test_connection_dropped_without_answer(self):
        cases = [
            ("streamed request for an unknown operation",
             request(1, self.key, "zap"), True),
            ("key of another transport", request(1, BrokerKey("emulator", "probe").encode(
                "USBIOP1.0", LITTLE_ENDIAN), "_is_a", string_arg("x")), False),
            ("GIOP 1.1", bytes.fromhex("47494F50 0101 01 00 00000000"), False),
            ("CloseConnection", bytes.fromhex("47494F50 0100 01 05 00000000"), False),
        ]
        for name, octets, answered in cases:
            with self.subTest(name), connect(self.emu.service_port) as s:
                s.sendall(octets)
                if answered:
                    read_message(s)
                assert_dropped(self, s)


def assert_dropped(test, sock):
    """The emulator closed: an orderly end, or a reset when input was left unread."""
    try:
        test.assertEqual(sock.recv(16), b"")
    except ConnectionResetError:
        pass


def reply_of(emu, operation="echoString", args=string_arg("abc"), object_key=None):
    with connect(emu.service_port, timeout=2) as s:
        return call(s, 1, object_key or probe_key(emu), operation, args)


class ReplyFaultTest(unittest.TestCase):
    def test_system_exception(self):
        with running(faults=["system-exception:NoPermission"]) as emu:
            _, status, r = reply_of(emu)
        self.assertEqual((status, r.string(), r.ulong(), r.ulong(), r.octets_left()),
                         (giop.SYSTEM_EXCEPTION, "IDL:CORBA/NoPermission:1.0", 11, 2, 0))

    def test_times_and_operation_filter(self):
        with running(faults=["system-exception@add#1"]) as emu:
            self.assertEqual(reply_of(emu)[1], giop.NO_EXCEPTION)
            add = dict(operation="add", args=lambda w: (w.long(1), w.long(2)))
            _, status, r = reply_of(emu, **add)
            self.assertEqual((status, r.string()), (giop.SYSTEM_EXCEPTION, "IDL:CORBA/Transient:1.0"))
            _, status, r = reply_of(emu, **add)
            self.assertEqual((status, r.long()), (giop.NO_EXCEPTION, 3))

    def test_location_forward_then_the_forwarded_object_answers(self):
        with running(faults=["location-forward"]) as emu:
            _, status, r = reply_of(emu)
            self.assertEqual(status, giop.LOCATION_FORWARD)
            (profile,) = Ior.read(r).profiles
            self.assertEqual(BrokerKey.decode(profile.object_key, IIOP_PROTOCOL).object_id,
                             "probe.forwarded")
            self.assertEqual(profile.port, emu.service_port)
            _, status, r = reply_of(emu, object_key=profile.object_key)
            self.assertEqual((status, r.string()), (giop.NO_EXCEPTION, "abc"))

    def test_cut_replies(self):
        full = len(giop.reply(1, 1, 0, lambda w: w.string("abc")))
        for fault, error in (("close-mid-reply", EOFError), ("reset-mid-reply", ConnectionResetError)):
            with self.subTest(fault), running(faults=[fault]) as emu, \
                    connect(emu.service_port) as s:
                s.sendall(request(1, probe_key(emu), "echoString", string_arg("abc")))
                self.assertEqual(len(receive_exactly(s, full // 2)), full // 2)
                with self.assertRaises(error):
                    receive_exactly(s, 1)

    def test_messages_before_the_reply(self):
        cases = [("close-message-first", bytes.fromhex("47494F50 0100 01 05 00000000")),
                 ("stray-reply-first", bytes.fromhex("47494F50 0100 01 01 0C000000"
                                                     "00000000 ED030000 00000000"))]
        for fault, first in cases:
            with self.subTest(fault), running(faults=[fault]) as emu, \
                    connect(emu.service_port) as s:
                s.sendall(request(5, probe_key(emu), "echoString", string_arg("abc")))
                self.assertEqual(read_message(s), first)
                rid, status, r = parse_reply(read_message(s))
                self.assertEqual((rid, status, r.string()), (5, giop.NO_EXCEPTION, "abc"))

    def test_silent_reply(self):
        with running(faults=["silent-reply"]) as emu, connect(emu.service_port, timeout=0.3) as s:
            s.sendall(request(1, probe_key(emu), "lastNotice"))
            with self.assertRaises(socket.timeout):
                s.recv(1)

    def test_peer_resetting_during_a_long_reply_leaves_the_emulator_serving(self):
        with running() as emu:
            s = connect(emu.service_port)
            s.sendall(request(1, probe_key(emu), "echoOctets",
                              lambda w: w.octet_seq(bytes(8 * 1024 * 1024))))
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
            self.assertEqual(reply_of(emu)[1], giop.NO_EXCEPTION)

    def test_refused_ports(self):
        for fault, port in (("refuse-root", "root_port"), ("refuse-service", "service_port")):
            with self.subTest(fault), running(faults=[fault]) as emu:
                with self.assertRaises(ConnectionRefusedError):
                    connect(getattr(emu, port))


class RootFaultTest(unittest.TestCase):
    def exchange(self, fault, timeout=2):
        with running(faults=[fault]) as emu, connect(emu.root_port, timeout=timeout) as s:
            s.sendall(ROOT_REQUEST)
            data = b""
            try:
                while chunk := s.recv(65536):
                    data += chunk
            except socket.timeout:
                return data, "silent", emu
            return data, "closed", emu

    def test_root_faults(self):
        cases = [("root-length:0", b"\0\0\0\0", "silent"),
                 ("root-length:1000000", (1000000).to_bytes(4, "big"), "silent"),
                 ("root-silent", b"", "silent")]
        for fault, expected, end in cases:
            with self.subTest(fault):
                data, how, _ = self.exchange(fault, timeout=0.3)
                self.assertEqual((data, how), (expected, end))

    def test_close_after_length(self):
        data, how, emu = self.exchange("root-close-after-length")
        self.assertEqual((len(data), how), (4, "closed"))
        self.assertEqual(struct.unpack(">I", data)[0], len(emu.root_text("tcp")))

    def test_pieces_and_padding_still_carry_the_text(self):
        for fault in ("root-pieces", "root-pad:400"):
            with self.subTest(fault), running(faults=[fault]) as emu, connect(emu.root_port) as s:
                s.sendall(ROOT_REQUEST)
                n = struct.unpack(">I", receive_exactly(s, 4))[0]
                text = receive_exactly(s, n)
                expected = emu.root_text("tcp").encode()
                if fault == "root-pad:400":
                    expected += bytes(400 - len(expected))
                self.assertEqual(text, expected)


if __name__ == "__main__":
    unittest.main()
