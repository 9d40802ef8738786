"""What TCP and channel connections share: reading exact counts from a socket,
sending under one lock (a page's packets and the replies share a connection,
and no message or frame may be split by another), and closing, resetting or
interrupting it once, from any thread."""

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
        self._send_lock = threading.Lock()
        self._closed = False

    def send_transfer(self, data):
        """One transfer (one write on TCP)."""
        with self._send_lock:
            self._write_transfer(data)

    def send_message(self, data):
        """A whole message or packet, which nothing else interrupts."""
        with self._send_lock:
            self._write_message(data)

    def send_messages(self, messages):
        """Whole messages or packets one after another, which nothing else interrupts."""
        with self._send_lock:
            self._write_messages(messages)

    def _write_messages(self, messages):
        for message in messages:
            self._write_message(message)

    def send_pieces(self, pieces):
        """Each piece as a transfer of its own, all of them together."""
        with self._send_lock:
            for piece in pieces:
                self._write_transfer(piece)

    @property
    def closed(self):
        return self._closed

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
        try:  # wakes a reader blocked on it without a FIN, so that the close is the reset
            self._sock.shutdown(socket.SHUT_RD)
        except OSError:
            pass
        self.close(orderly=False)

    def close(self, orderly=True):
        """An orderly close ends the stream at once, also while another thread
        is blocked reading it (a page's stream closes under its reader)."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
        if orderly:
            try:
                self._sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._sock.close()
