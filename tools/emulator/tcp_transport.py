"""TCP connections, for the root-reference port and the GIOP service port."""

import socket
import time

from . import limits
from .socket_connection import SocketConnection, SocketSource


class TcpConnection(SocketConnection):
    """One accepted TCP connection, in the form the dispatcher drives."""

    transport = "tcp"
    answers_root = False  # the service port; the root port has its own loop

    def __init__(self, sock, role="service"):
        super().__init__(sock)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.source = SocketSource(sock)
        self.role = role
        # the far end as the device sees it: the driver's address and port
        try:
            self.peer = sock.getpeername()[:2]
        except OSError:  # gone before it was served
            self.peer = ("", 0)

    def _write_transfer(self, data):
        if data:
            self._sock.sendall(data)

    _write_message = _write_transfer

    def _write_messages(self, messages):
        self._write_transfer(b"".join(messages))  # one write: a stream keeps no boundaries

    def pause(self):
        time.sleep(limits.PIECE_GAP_SECONDS)

    def wait_for_close(self):
        """Block until the peer closes or the emulator stops, discarding input."""
        try:
            while self._sock.recv(limits.READ_STEP):
                pass
        except OSError:
            pass
