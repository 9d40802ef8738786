"""One emulated device: its listeners, its objects and its faults, started and
stopped as a whole."""

import os
import socket
import stat
import threading
from dataclasses import dataclass, field

from . import capabilities, device_shapes, limits, root_reference
from .cdr import LITTLE_ENDIAN
from .device_interfaces import Device, Scan2, Scan2Ex
from .dispatcher import Dispatcher
from .faults import FaultPlan
from .listener import Connections, accept_loop, tcp_socket
from .object_table import INSTANCE_ID, ObjectTable
from .probe import Probe
from .references import TCP, ReferenceMaker
from .scan_interface import Scan
from .scanner import ScanDevice
from .tcp_transport import TcpConnection
from .trace import Trace
from .usb_transport import UsbConnection

# The scan objects by object id, each made for the shape's device.
_SCAN_OBJECTS = {
    device_shapes.SCAN: Scan,
    device_shapes.SCAN2: Scan2,
    device_shapes.SCAN2EX: Scan2Ex,
}


@dataclass
class Config:
    address: str
    root_port: int = limits.ROOT_PORT
    service_port: int = 0  # 0: a port the system picks
    usb_path: str = None
    usb_port: int = None  # None: the device path's frames are not served over TCP
    lifetime: float = limits.DEFAULT_LIFETIME_SECONDS
    faults: list = field(default_factory=list)
    trace_path: str = None
    byte_order: int = LITTLE_ENDIAN
    device: str = "probe"  # a name of device_shapes.SHAPES
    caps: str = "flatbed"  # a built-in capability shape or a JSON file
    page_dir: str = None
    packet_octets: int = limits.DEFAULT_PACKET_OCTETS


class Emulator:
    def __init__(self, config):
        self.config = config
        self.instance_id = INSTANCE_ID
        self.byte_order = config.byte_order
        self.faults = FaultPlan(config.faults)
        self.trace = Trace(config.trace_path)
        self.packet_octets = config.packet_octets
        self.page_dir = config.page_dir
        self.shape = device_shapes.SHAPES[config.device]
        self.table = ObjectTable()
        self.table.add(device_shapes.PROBE, Probe())
        self.device = None
        if self.shape.scanner:
            self.device = ScanDevice(self, capabilities.load(config.caps))
            self._add_scan_objects()
        self.references = None
        self._connections = Connections()
        self._held = []  # sockets that only hold a port, for the refuse faults
        self._stopped = threading.Event()
        self.ready_line = None

    def _add_scan_objects(self):
        for object_id in self.shape.objects():
            if object_id == device_shapes.DEVICE:
                servant = Device(self.shape.answers, self.trace)
            else:
                servant = _SCAN_OBJECTS[object_id](self.device)
            self.table.add(object_id, servant)

    def root_text(self, transport):
        return self.references.text(self.shape.root, transport)

    @property
    def stopping(self):
        return self._connections.stopping

    def live_connections(self):
        return self._connections.live()

    def spawn(self, work):
        self._connections.spawn(work)

    def start(self):
        """Bind every listener and start serving; returns the readiness line.
        OSError when an address or path cannot be taken (nothing is left open)."""
        cfg = self.config
        try:
            root, root_listens = self._tcp(cfg.root_port, "refuse-root")
            service, service_listens = self._tcp(cfg.service_port, "refuse-service")
            unix = self._unix(cfg.usb_path) if cfg.usb_path else None
            usb_tcp = self._tcp(cfg.usb_port, None)[0] if cfg.usb_port is not None else None
        except OSError:
            self._release_held()
            raise
        root_port = root.getsockname()[1]
        service_port = service.getsockname()[1]
        self.references = ReferenceMaker(self.table, cfg.address, service_port, self.byte_order)
        conns = self._connections
        if root_listens:
            accept_loop(conns, root, lambda s: self._serve("root", TcpConnection(s, "root"),
                                                           root_reference.serve_port))
        if service_listens:
            accept_loop(conns, service, lambda s: self._serve("service", TcpConnection(s),
                                                              self._dispatch))
        for usb in (unix, usb_tcp):
            if usb is not None:
                accept_loop(conns, usb, lambda s: self._serve("usb", UsbConnection(self, s),
                                                              self._dispatch))
        self.ready_line = (f"ready {TCP} {cfg.address}:{root_port} service {cfg.address}:{service_port}"
                           + (f" usb {cfg.usb_path}" if cfg.usb_path else "")
                           + (f" usb-tcp {cfg.address}:{usb_tcp.getsockname()[1]}" if usb_tcp else ""))
        return self.ready_line

    def _tcp(self, port, refuse_fault):
        """(socket, listening): held without listening when the fault is on."""
        listen = not self.faults.has(refuse_fault)
        sock = tcp_socket(self.config.address, port, listen)
        self._held.append(sock)
        return sock, listen

    def _unix(self, path):
        if os.path.exists(path) and not stat.S_ISSOCK(os.lstat(path).st_mode):
            raise OSError(f"{path} exists and is no socket")
        if os.path.exists(path):
            os.unlink(path)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._held.append(sock)
        sock.bind(path)
        sock.listen(16)
        return sock

    def _serve(self, port_name, conn, work):
        self.trace.event("connect", port_name)
        self._connections.serve(conn, lambda: work(self, conn))

    @staticmethod
    def _dispatch(ctx, conn):
        try:
            Dispatcher(ctx, conn).serve()
        finally:
            if ctx.device is not None:
                ctx.device.forget(conn)

    def _release_held(self):
        for sock in self._held:
            sock.close()
        self._held = []

    def stop(self):
        """Stop serving, close every connection and free the addresses."""
        if self._stopped.is_set():
            return
        self._stopped.set()
        self._connections.stop()
        self._release_held()
        if self.config.usb_path and os.path.exists(self.config.usb_path):
            os.unlink(self.config.usb_path)
        self.trace.close()

    def wait(self, timeout):
        """Block until stop() or `timeout` seconds; True when stopped."""
        return self._stopped.wait(timeout)
