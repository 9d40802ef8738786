"""A driver's side of the scan interfaces for the emulator's tests: requests
written and replies read by each operation's own schema, over TCP or the
channel stand-in, and the page packets read back as the driver reads them."""

import contextlib
import os
import socket
import tempfile
import time

from .. import packets, usb_frames
from ..cdr import ByteSource, EndOfInput
from ..device_interfaces import Device
from ..ior import Ior
from ..operation import IN, OUT
from .client import ADDRESS, TIMEOUT, parse_reply, receive_exactly, request, root_text_tcp, running


class SocketBytes(ByteSource):
    def __init__(self, sock):
        self.sock = sock

    def read(self, n):
        try:
            return receive_exactly(self.sock, n)
        except EOFError as e:
            raise EndOfInput(str(e)) from None


class FrameBytes(ByteSource):
    """The DATA frames from the device as one stream; `transfers` records their sizes."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""
        self.transfers = []

    def read(self, n):
        while len(self.buffer) < n:
            head = receive_exactly(self.sock, 5)
            kind, length = head[0], int.from_bytes(head[1:], "big")
            payload = receive_exactly(self.sock, length) if length else b""
            assert kind == usb_frames.DATA, kind
            self.transfers.append(length)
            self.buffer += payload
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data


class Peer:
    """One connection of a driver to the emulated device."""

    def __init__(self, sock, usb=False):
        self.sock = sock
        self.usb = usb
        self.source = FrameBytes(sock) if usb else SocketBytes(sock)
        self._next_id = 1

    def close(self):
        self.sock.close()

    def send(self, octets):
        if self.usb:
            self.sock.sendall(usb_frames.encode(usb_frames.DATA, octets))
        else:
            self.sock.sendall(octets)

    def message(self):
        head = self.source.read(12)
        size = int.from_bytes(head[8:12], "little" if head[6] else "big")
        return head + self.source.read(size)

    def invoke(self, key, servant_class, name, *in_values):
        """(result, [out values]) of a two-way operation; None for a oneway one."""
        schema = servant_class.operations[name].schema
        ins = [p for p in schema.params if p.direction != OUT]

        def write(w):
            for param, value in zip(ins, in_values, strict=True):
                param.type.write(w, value)
        request_id, self._next_id = self._next_id, self._next_id + 1
        self.send(request(request_id, key, name, write, response=not schema.oneway))
        if schema.oneway:
            return None
        rid, status, r = parse_reply(self.message())
        assert (rid, status) == (request_id, 0), (rid, status)
        result = schema.result.read(r) if schema.result is not None else None
        outs = [p.type.read(r) for p in schema.params if p.direction != IN]
        return result, outs

    def page(self):
        return packets.read_page(self.source)

    def local(self):
        """The driver's end as the device sees it, for a ticket's binding."""
        return self.sock.getsockname()[:2]


def _kept(emu, peer):
    """The peer, closed with the scanner that `scanner()` runs."""
    getattr(emu, "peers", []).append(peer)
    return peer


def connect_tcp(emu):
    sock = socket.create_connection((ADDRESS, emu.service_port), timeout=TIMEOUT)
    return _kept(emu, Peer(sock))


def connect_usb(emu):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(TIMEOUT)
    sock.connect(emu.config.usb_path)
    return _kept(emu, Peer(sock, usb=True))


def root_key(emu, transport="tcp"):
    text = root_text_tcp(emu) if transport == "tcp" else emu.root_text(transport)
    return Ior.from_string(text)


def query(peer, device_key, repository_id):
    """The reference QueryInterface answers."""
    _, (ref,) = peer.invoke(device_key, Device, "QueryInterface", repository_id)
    return ref


def ticket2(peer, **members):
    """A ScanSettings2 for a 1-inch-wide, half-inch-high colour page at 100 dpi,
    bound to `peer`: the window in the built-in shapes' 1/600 inch, the code 1
    the driver always sends."""
    host, port = peer.local() if not peer.usb else ("", 0)
    t = {"xResolution": 100, "yResolution": 100, "xStart": 0, "xExtent": 600, "yStart": 0,
         "yExtent": 300, "compression": 1, "compressionQFactor": 0, "colorMode": 1,
         "inputSource": 3, "greyChannel": 5, "bitDepth": 24, "bwDither": False,
         "preview": False, "coordinates": 1, "gammaTable": b"",
         "transportType": 1 if peer.usb else 2, "reservationId": 0, "port": port,
         "hostName": host, "usbClass": 0xFF if peer.usb else 0, "usbSubclass": 0xCC if peer.usb else 0,
         "usbProtocol": 0}
    t.update(members)
    return t


def ticket1(peer, **members):
    """The same page as a first-generation ScanSettings."""
    t2 = ticket2(peer)
    t = {k: t2[k] for k in list(t2)[:15]}
    t.update({"duplexFirstPreference": 1, "duplexSecondPreference": 3,
              "gammaTable": bytes(256), "transportType": t2["transportType"],
              "ipBinding": {"port": t2["port"], "hostname": t2["hostName"]},
              "usbBinding": {"usb_class": t2["usbClass"], "usb_subclass": t2["usbSubclass"],
                             "usb_protocol": t2["usbProtocol"]},
              "reservationId": 0})
    t.update(members)
    return t


@contextlib.contextmanager
def scanner(device="scan2ex", caps="flatbed", faults=(), usb=False, **config):
    """A running scanner with a trace, a page folder and (when asked) the channel."""
    with tempfile.TemporaryDirectory() as folder:
        extra = {"usb_path": os.path.join(folder, "device")} if usb else {}
        with running(faults=faults, device=device, caps=caps, page_dir=folder,
                     trace_path=os.path.join(folder, "trace"), **extra, **config) as emu:
            emu.folder = folder
            emu.peers = []
            try:
                yield emu
            finally:
                for peer in emu.peers:
                    peer.close()


def trace_lines(emu):
    with open(os.path.join(emu.folder, "trace")) as f:
        return f.read().splitlines()


def wait_for_line(emu, line, seconds=5.0):
    """Whether `line` reaches the trace within `seconds` (a oneway call's effect comes later)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if line in trace_lines(emu):
            return True
        time.sleep(0.02)
    return False


def read_file(emu, name):
    with open(os.path.join(emu.folder, name), "rb") as f:
        return f.read()


def pnm_rows(octets):
    """(width, height, rows) of a P4, P5 or P6 file (no comments)."""
    count = 3 if octets.startswith(b"P4") else 4
    fields, pos = [], 0
    while len(fields) < count:
        while octets[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not octets[end:end + 1].isspace():
            end += 1
        fields.append(octets[pos:end])
        pos = end
    body = octets[pos + 1:]
    width, height = int(fields[1]), int(fields[2])
    row = {b"P4": (width + 7) // 8, b"P5": width, b"P6": 3 * width}[fields[0]]
    return width, height, [body[i * row:(i + 1) * row] for i in range(height)]


