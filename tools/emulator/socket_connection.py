"""What TCP and channel connections share: reading exact counts from a socket
and closing, resetting or interrupting it once, from any thread."""

import select
import socket
import struct
import threading

from . import limits
from .cdr import ByteSource, EndOfInput


class SocketSource(ByteSource):
    def __init__(self, sock):
        self._sock = sock

    def read(self, n):
        parts, missing = [], n
        while missing:
            try:
                chunk = self._sock.recv(min(missing, limits.READ_STEP))
            except OSError as e:
                raise EndOfInput(str(e)) from None
            if not chunk:
                raise EndOfInput(f"peer closed with {missing} of {n} octets missing")
            parts.append(chunk)
            missing -= len(chunk)
        return b"".join(parts)


class SocketConnection:
    def __init__(self, sock):
        self._sock = sock
        self._lock = threading.Lock()
        self._closed = False

    def interrupt(self):
        """Wake a thread blocked on this connection (the emulator is stopping)."""
        try:
            self._sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def hold_unread(self):
        """Keep the connection open without reading a single octet, until the
        peer closes or the emulator stops it."""
        poller = select.poll()
        poller.register(self._sock, select.POLLRDHUP)
        try:
            while not poller.poll(limits.HOLD_POLL_MILLISECONDS):
                pass
        except (OSError, ValueError):
            pass

    def reset(self):
        """Close so that a TCP peer sees a reset instead of an orderly end."""
        if self._sock.family == socket.AF_INET:
            self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close()

    def close(self):
        with self._lock:
            if self._closed:
                return
            self._closed = True
        self._sock.close()
