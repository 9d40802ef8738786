"""The still-image channel: connections on the Unix-domain socket that stands
in for the device path, carrying frames (usb_frames) around GIOP messages and
the root-reference exchange."""

from . import faults, limits, usb_frames
from .cdr import ByteSource, EndOfInput, WireError
from .socket_connection import SocketConnection, SocketSource


class FrameSource(ByteSource):
    """The octets of the DATA frames a host sends, one stream for the GIOP
    reader; CONTROL frames are answered as they come."""

    def __init__(self, conn):
        self._conn = conn
        self._raw = conn.raw
        self._buffer = bytearray()

    def read(self, n):
        while len(self._buffer) < n:
            self._buffer += self.next_transfer()
        data = bytes(self._buffer[:n])
        del self._buffer[:n]
        return data

    def next_transfer(self):
        """The payload of the next DATA frame, control requests handled on the way."""
        while True:
            kind, payload = usb_frames.read_frame(self._raw.read)
            if kind == usb_frames.DATA:
                self._conn.ctx.trace.event("usb-data", len(payload))
                return payload
            if kind == usb_frames.STATUS:
                raise WireError("STATUS frame from the host")
            self._conn.control(payload)


class UsbConnection(SocketConnection):
    """One open of the device path, in the form the dispatcher drives."""

    transport = "usb"
    answers_root = True
    role = "usb"

    def __init__(self, ctx, sock):
        super().__init__(sock)
        self.ctx = ctx
        self.raw = SocketSource(sock)
        self.source = FrameSource(self)

    def control(self, payload):
        trace = self.ctx.trace
        if len(payload) < 4:
            raise WireError("control frame length", len(payload), 4)
        code, data = int.from_bytes(payload[:4], "big"), payload[4:]
        trace.event("usb-control", f"{code:08x}", data.hex())
        if code != usb_frames.IOCTL_SET_TIMEOUT:
            status = usb_frames.ERROR_INVALID_FUNCTION
        elif len(data) != usb_frames.TIMEOUT_INPUT_SIZE:
            status = usb_frames.ERROR_INVALID_PARAMETER
        elif self.ctx.faults.take(faults.USB):
            status = usb_frames.ERROR_GEN_FAILURE
        else:
            status = usb_frames.ERROR_SUCCESS
        with self._send_lock:
            self._sock.sendall(usb_frames.encode(usb_frames.STATUS, status.to_bytes(4, "big")))

    def _write_transfer(self, data):
        self._sock.sendall(usb_frames.encode(usb_frames.DATA, data))

    def _write_message(self, data):
        """A message longer than one transfer leaves as several, each full but the last."""
        step = limits.USB_TRANSFER_SIZE
        for start in range(0, max(len(data), 1), step):
            self._write_transfer(data[start:start + step])

    def pause(self):
        pass  # frames keep their boundaries without a gap

    def wait_for_close(self):
        try:
            while True:
                self.source.next_transfer()
        except (EndOfInput, WireError, OSError):
            pass
