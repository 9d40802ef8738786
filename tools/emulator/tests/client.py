"""A minimal peer for the emulator's tests: an emulator on 127.0.0.1 with
ports the system picks (so that tests never meet on a fixed port), and raw
socket exchanges with it."""

import contextlib
import socket
import struct

from ..cdr import LITTLE_ENDIAN, BufferSource, CdrReader, CdrWriter
from ..emulator import Config, Emulator
from ..faults import parse_fault
from ..ior import Ior
from .. import usb_frames

ADDRESS = "127.0.0.1"
TIMEOUT = 5.0  # no exchange with a local emulator takes near this long


@contextlib.contextmanager
def running(faults=(), **config):
    emulator = Emulator(Config(ADDRESS, root_port=0, faults=[parse_fault(f) for f in faults],
                               **config))
    line = emulator.start()
    fields = line.split()
    emulator.root_port = int(fields[2].rsplit(":", 1)[1])
    emulator.service_port = int(fields[4].rsplit(":", 1)[1])
    try:
        yield emulator
    finally:
        emulator.stop()


def connect(port, timeout=TIMEOUT):
    return socket.create_connection((ADDRESS, port), timeout=timeout)


def receive_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError(f"closed after {len(data)} of {n} octets")
        data += chunk
    return data


def root_text_tcp(emulator):
    with connect(emulator.root_port) as s:
        s.sendall(ROOT_REQUEST)
        n = struct.unpack(">I", receive_exactly(s, 4))[0]
        return receive_exactly(s, n).decode("ascii")


ROOT_REQUEST = bytes.fromhex("47494F50 01 00 01 07 00000000")


def request(request_id, key, operation, write_args=lambda w: None, response=True,
            order=LITTLE_ENDIAN, size=None):
    """A Request message; streamed (size 0xFFFFFFFF) unless `size` is True."""
    w = CdrWriter(order, offset=12)
    w.long(0)
    w.ulong(request_id)
    w.boolean(response)
    w.octet_seq(key)
    w.string(operation)
    w.octet_seq(b"")
    write_args(w)
    body = w.getvalue()
    head = CdrWriter(order)
    head.octets(b"GIOP\x01\x00")
    head.boolean(order)
    head.octet(0)
    head.ulong(len(body) if size else 0xFFFFFFFF)
    return head.getvalue() + body


def parse_reply(message):
    """(request id, status, reader at the reply body) of a whole Reply message."""
    assert message[:4] == b"GIOP" and message[7] == 1, message[:12]
    order = message[6]
    size = int.from_bytes(message[8:12], "little" if order else "big")
    assert size == len(message) - 12, (size, len(message))
    r = CdrReader(BufferSource(message[12:]), order, offset=12, limit=size)
    assert r.long() == 0
    return r.ulong(), r.ulong(), r


def read_message(sock):
    head = receive_exactly(sock, 12)
    size = int.from_bytes(head[8:12], "little" if head[6] else "big")
    return head + receive_exactly(sock, size)


def call(sock, *args, **kwargs):
    sock.sendall(request(*args, **kwargs))
    return parse_reply(read_message(sock))


def probe_key(emulator, transport="tcp"):
    profile = Ior.from_string(emulator.root_text(transport)).profiles[0]
    return profile.object_key


class Channel:
    """The host side of the still-image channel stand-in: `path` is the
    device path's socket, or (address, port) of its frames over TCP."""

    def __init__(self, path):
        family = socket.AF_INET if isinstance(path, tuple) else socket.AF_UNIX
        self.sock = socket.socket(family, socket.SOCK_STREAM)
        self.sock.settimeout(TIMEOUT)
        self.sock.connect(path)

    def write(self, data):
        self.sock.sendall(usb_frames.encode(usb_frames.DATA, data))

    def frame(self):
        kind, length = struct.unpack(">BI", receive_exactly(self.sock, 5))
        return kind, receive_exactly(self.sock, length) if length else b""

    def read(self):
        kind, payload = self.frame()
        assert kind == usb_frames.DATA, kind
        return payload

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
