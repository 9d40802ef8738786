"""A page on its way out: its octets cut into packets on the job's data
connection, each packet sent whole and in bursts of several, until the last
one, a cancel, or a page fault that breaks the stream the way a failing device
does."""

import itertools
import threading

from . import limits, packets
from .cdr import BIG_ENDIAN, LITTLE_ENDIAN

# Transfer sizes of the odd-splits fault, cycled across packet boundaries.
ODD_SIZES = (1, 3, 7, 0x7FFF, 5, 2, 0x8000, 11, 4093)

# Page faults that end the stream after ARG whole packets.
BREAKING_FAULTS = ("truncated-packet", "reset-mid-page", "oversize-packet", "silent-mid-page")

ENDED = "ended"
CANCELLED = "cancelled"
BROKEN = "broken"


def _order_name(order):
    return "little" if order == LITTLE_ENDIAN else "big"


class PageStream:
    def __init__(self, ctx, conn, job_id, number, rendered, orientation, last_of_job, faults,
                 job_ends=lambda: None):
        self.ctx = ctx
        self.conn = conn
        self.job_id = job_id
        self.number = number
        self.rendered = rendered
        self.orientation = orientation
        self.last_of_job = last_of_job
        self.faults = faults  # fault name: argument, for this page
        # called before the packet that ends the job leaves, so that a driver
        # that has read it finds the device free
        self.job_ends = job_ends
        self.released = threading.Event()  # the realignment exchange is over, or none is due
        self.cancel_requested = threading.Event()
        self.done = threading.Event()
        self.outcome = None
        self._burst = []  # packets not yet sent, with their trace lines
        self._burst_lines = []
        self._burst_octets = 0
        self._carry = b""
        self._sizes = itertools.cycle(ODD_SIZES)
        self._size = next(self._sizes)
        self._index = 0

    def _trace(self, *fields):
        self.ctx.trace.event(*fields)

    def _send_burst(self, last=False):
        """The packets held so far; `last` also sends what odd splits still carry."""
        burst = self._burst
        # traced first, so that a test that has read a packet finds its line
        self.ctx.trace.events(self._burst_lines)
        self._burst, self._burst_lines, self._burst_octets = [], [], 0
        if "odd-splits" not in self.faults:
            if burst:
                self.conn.send_messages(burst)
            return
        self._carry += b"".join(burst)
        pieces = []
        while self._carry and (last or len(self._carry) >= self._size):
            pieces.append(self._carry[:self._size])
            self._carry = self._carry[self._size:]
            self._size = next(self._sizes)
        self.conn.send_pieces(pieces)

    def _packet(self, buffer, order, end_of_page=False, cancelled=False, end_of_job=False,
                total_lines=0):
        paced = "paced-packets" in self.faults
        if paced and self._index > 0:
            self.ctx.stopping.wait(self.faults["paced-packets"] / 1000)
        octets = packets.encode(order, buffer, self.orientation, end_of_page, cancelled,
                                end_of_job, total_lines)
        if cancelled or end_of_job:
            self.job_ends()
        self._burst_lines.append(("packet", self.job_id, self.number, self._index, len(buffer),
                                  int(end_of_page), int(cancelled), int(end_of_job),
                                  _order_name(order)))
        self._burst.append(octets)
        self._burst_octets += len(octets)
        self._index += 1
        last = end_of_page or cancelled or end_of_job
        if last or paced or self._burst_octets >= limits.PACKET_BURST_OCTETS:
            self._send_burst(last)

    def send_cancel(self):
        self._packet(b"", self.ctx.byte_order, cancelled=True, end_of_job=True)

    def _wait_for_release(self):
        stopping = self.ctx.stopping
        waited = 0.0
        while not self.released.is_set() and not self.cancel_requested.is_set():
            if stopping.is_set() or self.conn.closed:
                return False
            if waited >= limits.REALIGNMENT_WAIT_SECONDS:
                self._trace("realignment-wait-ended", self.job_id, self.number)
                return True
            self.released.wait(limits.ACCEPT_POLL_SECONDS)
            waited += limits.ACCEPT_POLL_SECONDS
        return True

    def run(self):
        try:
            self.outcome = self._stream() if self._wait_for_release() else BROKEN
        except OSError:
            self.outcome = BROKEN
        if self.outcome == BROKEN:
            self._trace("page-broken", self.job_id, self.number)
        self.done.set()

    def _stream(self):
        data = memoryview(self.rendered.data)  # packets are views of the page, not copies
        step = self.ctx.packet_octets
        chunks = [data[i:i + step] for i in range(0, len(data), step)] or [b""]
        order = self.ctx.byte_order
        other = BIG_ENDIAN if order == LITTLE_ENDIAN else LITTLE_ENDIAN
        if "overlong-packet" in self.faults:
            self._trace("page-fault", self.job_id, self.number, "overlong-packet")
            self._packet(b"\x55" * self.faults["overlong-packet"], order)
        if "endless-page" in self.faults:
            return self._endless(chunks, order)
        honours_cancel = "late-cancel" not in self.faults
        empty_end = "empty-eop-packet" in self.faults
        unended = "unended-page" in self.faults
        for k, chunk in enumerate(chunks):
            if honours_cancel and self.cancel_requested.is_set():
                self.send_cancel()
                return CANCELLED
            if self.faults.get("device-cancel") == k:
                self._trace("page-fault", self.job_id, self.number, "device-cancel")
                self.send_cancel()
                return CANCELLED
            broken = next((f for f in BREAKING_FAULTS if self.faults.get(f) == k), None)
            if broken:
                self._trace("page-fault", self.job_id, self.number, broken)
                self._break(broken, chunk, order)
                return BROKEN
            last = k == len(chunks) - 1
            if last and empty_end:
                self._packet(chunk, order)
                chunk = b""
            if last and unended:
                return self._unended(chunk, order)
            end_of_job = last and self.last_of_job
            self._packet(chunk, other if self.faults.get("byte-order-packet") == k else order,
                         end_of_page=last and not (end_of_job and "eoj-without-eop" in self.faults),
                         end_of_job=end_of_job,
                         total_lines=self.rendered.lines if last else 0)
        return ENDED

    def _endless(self, chunks, order):
        self._trace("page-fault", self.job_id, self.number, "endless-page")
        for chunk in itertools.cycle(chunks):
            if self.conn.closed or self.ctx.stopping.is_set():
                return BROKEN
            self._packet(chunk, order)

    def _unended(self, chunk, order):
        self._trace("page-fault", self.job_id, self.number, "unended-page")
        self._packet(chunk, order)
        self._send_burst(last=True)
        self._stay_silent()
        return BROKEN

    def _stay_silent(self):
        while not self.conn.closed and not self.ctx.stopping.wait(limits.ACCEPT_POLL_SECONDS):
            pass

    def _break(self, name, chunk, order):
        self._send_burst(last=True)  # the whole packets before the fault leave first
        if name == "silent-mid-page":
            self._stay_silent()
            return
        if name == "reset-mid-page":
            self.conn.reset()
            return
        octets = packets.encode(order, chunk, self.orientation)
        if name == "truncated-packet":
            self.conn.send_message(octets[:len(octets) // 2])
        else:  # oversize-packet: a count far beyond the octets that follow
            self.conn.send_message(packets.encode(order, chunk, self.orientation,
                                                  count=packets.FALSE_COUNT))
        self.conn.close()
