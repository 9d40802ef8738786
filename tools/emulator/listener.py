"""Accept loops and the bookkeeping of live connections, so that the emulator
can stop every thread it started within a bounded time."""

import selectors
import socket
import threading

from . import limits


class Connections:
    """The live connections and serving threads of one emulator."""

    def __init__(self):
        self._lock = threading.Lock()
        self._live = set()
        self._threads = []
        self.stopping = threading.Event()

    def serve(self, conn, work):
        """Run `work()` on a thread of its own while `conn` is live."""
        def run():
            try:
                work()
            except OSError:
                pass  # the peer went away while it was being answered
            finally:
                conn.close()
                with self._lock:
                    self._live.discard(conn)
        thread = threading.Thread(target=run, daemon=True)
        with self._lock:
            if self.stopping.is_set():
                conn.close()
                return
            self._live.add(conn)
            self._threads.append(thread)
        thread.start()

    def live(self):
        """The connections being served now."""
        with self._lock:
            return list(self._live)

    def spawn(self, work):
        thread = threading.Thread(target=work, daemon=True)
        with self._lock:
            self._threads.append(thread)
        thread.start()

    def stop(self):
        self.stopping.set()
        with self._lock:
            live = list(self._live)
            threads = list(self._threads)
        for conn in live:
            conn.interrupt()
        for thread in threads:
            thread.join(limits.JOIN_SECONDS)


def accept_loop(connections, listening, on_accept):
    """Accept on `listening` until the emulator stops; `on_accept(sock)` takes
    each new connection. The socket is closed on the way out."""
    def run():
        with selectors.DefaultSelector() as selector, listening:
            selector.register(listening, selectors.EVENT_READ)
            while not connections.stopping.is_set():
                if not selector.select(limits.ACCEPT_POLL_SECONDS):
                    continue
                try:
                    sock, _ = listening.accept()
                except OSError:
                    continue
                on_accept(sock)
    connections.spawn(run)


def tcp_socket(address, port, listen=True):
    """A TCP socket bound to address:port, listening unless `listen` is false
    (then it only holds the port, and connects to it are refused)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        sock.bind((address, port))
        if listen:
            sock.listen(16)
    except OSError:
        sock.close()
        raise
    return sock
