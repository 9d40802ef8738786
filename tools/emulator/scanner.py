"""The emulated scanner behind every scan interface: its reservation, the
user-ready attribute, the feeder, the job and its pages, and the realignment
exchange of the page just started. Each operation answers the device's
status; the interfaces only carry the values."""

import os
import threading
from dataclasses import dataclass

from . import codes, faults, limits, page_source
from .binding import data_connection
from .page_stream import BROKEN, CANCELLED, ENDED, PageStream
from .reservations import Reservations
from .ticket import refusal

# How long a StartPage waits for the previous page's last octets to leave.
PREVIOUS_PAGE_SECONDS = 5.0


@dataclass
class Job:
    id: int
    ticket: object
    conn: object  # where its pages go
    pages: int
    started: int = 0


class RealignmentExchange:
    """The offsets of one page, handed out in runs before its packets leave."""

    def __init__(self, page, layout, realignment, device_faults, told_before):
        self.page = page
        displaced = layout.depth in (8, 24)
        # "Not needed" may also mean "the offsets you hold have not changed":
        # the page is displaced all the same.
        self.needs = displaced and not (told_before and "realignment-once" in device_faults)
        self.columns = layout.width + device_faults.get("wide-realignment", 0) if self.needs else 0
        self.offsets = [16 * realignment.column_rows(c) for c in range(self.columns)]
        self.channel_offsets = list(realignment.channel_offsets) if self.needs else []
        self.channels = len(self.channel_offsets)
        self.told_columns = 0xFFFFFFFF if self.needs and "huge-realignment" in device_faults else self.columns
        if "few-channel-offsets" in device_faults:
            self.channel_offsets = self.channel_offsets[:device_faults["few-channel-offsets"]]
        self.max_offset = 16 * realignment.max_rows if self.needs else 0
        self.info_sent = False

    def info(self):
        return {"cancel": False, "needsRealignment": self.needs, "lColumns": self.told_columns,
                "lMaxOffset": self.max_offset, "lChannels": self.channels}


class ScanDevice:
    def __init__(self, ctx, caps):
        self.ctx = ctx
        self.caps = caps
        self.faults = self._device_faults()
        self.reservations = Reservations(sticky="sticky-reservation" in self.faults)
        self.user_ready = codes.URS_DEFAULT
        self._lock = threading.RLock()  # a page's end of job is told under it too
        self._job = None
        self._last_job_id = 0
        self._sheets = caps.feeder_sheets
        self._page = None
        self._exchange = None
        self._realigned = False  # some page has asked for its realignment

    def _trace(self, *fields):
        self.ctx.trace.event(*fields)

    # reservation and attribute

    def _device_faults(self):
        taken = {}
        while True:
            fault = self.ctx.faults.take(faults.DEVICE, exclude=tuple(taken))
            if fault is None:
                return taken
            taken[fault.name] = fault.argument

    def reserve(self, call, seconds):
        if "refuse-reserve-with-id" in self.faults:
            self._trace("reservation", call.transport, "busy")
            return codes.INVALID_STATE, self.faults["refuse-reserve-with-id"]
        status, reservation_id = self.reservations.reserve(call.connection, seconds)
        self._trace("reservation", call.transport, "busy" if status else reservation_id)
        return status, reservation_id

    def unreserve(self, call, reservation_id):
        return self.reservations.unreserve(call.connection, reservation_id)

    def set_user_ready(self, call, value):
        self.user_ready = value
        self._trace("user-ready", call.transport, value)

    # capabilities and status

    def spf_file(self):
        if self.caps.spf_file is None:
            return codes.NOT_SUPPORTED, "", 0
        return codes.SUCCESS, self.caps.spf_file, self.caps.spf_encryption

    def tma_orientation(self, call, reservation_id):
        held = self.reservations.holder_id(call.connection)
        if held and reservation_id != held:
            return codes.INVALID_PARAMETER, 0
        return codes.SUCCESS, self.caps.tma_orientation

    def status(self):
        with self._lock:
            state = codes.ADF_LOADED if self._sheets > 0 else codes.ADF_EMPTY
            return codes.SUCCESS, {"adfState": state,
                                   "currentJobId": self._job.id if self._job else 0}

    # tickets and jobs

    def _refused(self, call, reason):
        self._trace("ticket-refused", call.transport, call.operation, reason)
        return codes.NO_RESOURCES if reason == "size" else codes.INVALID_PARAMETER

    def buffer_info(self, call, ticket):
        """(status, pixel width, pixel height, bytes per line)."""
        self._trace("ticket", call.transport, call.operation, ticket.describe())
        reason = refusal(ticket, self.caps)
        if reason:
            return (self._refused(call, reason), 0, 0, 0)
        return (codes.SUCCESS, *ticket.geometry())

    def submit(self, call, ticket):
        """(status, job id)."""
        self._trace("ticket", call.transport, call.operation, ticket.describe())
        with self._lock:
            admitted = self.reservations.admits(call.connection, ticket.reservationId)
            if admitted:
                self._trace("ticket-refused", call.transport, call.operation, "reservation")
                return admitted, 0
            if self._job is not None:
                self._trace("ticket-refused", call.transport, call.operation, "busy")
                return codes.INVALID_STATE, 0
            reason = refusal(ticket, self.caps)
            if reason:
                return self._refused(call, reason), 0
            if ticket.inputSource in codes.FEEDER_SOURCES and self._sheets == 0:
                self._trace("ticket-refused", call.transport, call.operation, "feeder-empty")
                return codes.INVALID_STATE, 0
            conn, fields = data_connection(call.connection, ticket, self.ctx.live_connections)
            self._trace("binding", call.transport, *fields)
            if conn is None:
                return codes.INVALID_PARAMETER, 0
            pages = {codes.ADF_SIMPLEX: self._sheets,
                     codes.ADF_DUPLEX: 2 * self._sheets}.get(ticket.inputSource, 1)
            self._last_job_id += 1
            self._job = Job(self._last_job_id, ticket, conn, pages)
            self._trace("job", self._job.id, "submitted", pages)
            return codes.SUCCESS, self._job.id

    def _orientation(self, job, number):
        ticket = job.ticket
        if ticket.inputSource != codes.ADF_DUPLEX:
            return self.caps.orientation(ticket.inputSource)
        if number % 2:
            return self.caps.orientation(codes.ADF_SIMPLEX)
        offered = self.caps.source(codes.ADF_DUPLEX)["duplexOutputOrientations"]
        chosen = [p for p in ticket.duplex_preferences if p in offered] or list(offered)
        back = chosen[0] if chosen and chosen[0] in codes.ORIENTATIONS else codes.AS_DELIVERED
        return self.caps.orientation(codes.ADF_DUPLEX, back)

    def start_page(self, call, job_id):
        with self._lock:
            job, previous = self._job, self._page
        if job is None or job.id != job_id:
            self._trace("start-page", job_id, "refused", "no-such-job")
            return
        if previous is not None:
            previous.done.wait(PREVIOUS_PAGE_SECONDS)
        with self._lock:
            if self._job is not job or job.started >= job.pages:
                self._trace("start-page", job_id, "refused", "no-page-left")
                return
            job.started += 1
            number = job.started
            if job.ticket.inputSource == codes.ADF_SIMPLEX or (
                    job.ticket.inputSource == codes.ADF_DUPLEX and number % 2):
                self._sheets -= 1
            page = PageStream(self.ctx, job.conn, job.id, number, None,
                              self._orientation(job, number), number == job.pages,
                              self._page_faults(), lambda: self._end(job))
            self._page = page
            width, height, _ = job.ticket.geometry()
            layout = page_source.Layout(width, height, job.ticket.bitDepth)
            if self.caps.realignment is not None:
                self._exchange = RealignmentExchange(page, layout, self.caps.realignment,
                                                     self.faults, self._realigned)
                self._realigned = self._realigned or self._exchange.needs
            else:
                self._exchange = None
                page.released.set()
        self._trace("page-start", job.id, number, width, height, layout.depth, page.orientation)
        self.ctx.spawn(lambda: self._run_page(job, page))

    def _end(self, job):
        with self._lock:
            if self._job is job:
                self._job = None

    def _page_faults(self):
        taken = {}
        while True:
            fault = self.ctx.faults.take(faults.PAGE, exclude=tuple(taken))
            if fault is None:
                return taken
            taken[fault.name] = fault.argument

    def _run_page(self, job, page):
        try:
            page.rendered = page_source.render(job.ticket, page.number, page.orientation,
                                               self.caps.realignment, page.faults.get("short-page"))
        except RuntimeError as e:
            self._trace("page-failed", job.id, page.number, str(e).split(":")[0])
            page.rendered = None
        if page.rendered is None:
            with self._lock:
                self._cancel_packet(page)
            return
        self._trace("page-rendered", job.id, page.number, page.rendered.form,
                    len(page.rendered.data), page.rendered.lines)
        self._keep(job, page)
        page.run()
        with self._lock:
            if self._job is not job:
                return
            if page.outcome == ENDED and page.cancel_requested.is_set():
                self._cancel_packet(page)  # the cancel came after the last packet left
            elif page.outcome == BROKEN:
                self._job = None

    def _keep(self, job, page):
        folder = self.ctx.page_dir
        if folder is None:
            return
        for suffix, content in page.rendered.files.items():
            path = os.path.join(folder, f"page-{job.id}-{page.number}.{suffix}")
            try:
                with open(path, "wb") as f:
                    f.write(content)
            except OSError:  # the page still goes out; only the test's copy is missing
                self._trace("page-file-failed", job.id, page.number, suffix)

    def _cancel_packet(self, page):
        """End the job with a cancelled packet (under the lock or from the page's thread)."""
        self._job = None
        try:
            page.send_cancel()
        except OSError:
            self._trace("page-broken", page.job_id, page.number)
        page.outcome = CANCELLED
        page.done.set()

    def cancel(self, call, job_id):
        with self._lock:
            job, page = self._job, self._page
            if job is None or job.id != job_id:
                self._trace("cancel", job_id, "ignored")
                return
            self._trace("cancel", job_id, "accepted")
            if page is not None and page.job_id == job.id and not page.done.is_set():
                page.cancel_requested.set()
                return
            # between pages, or after the last packet of a page
            self._cancel_packet(PageStream(self.ctx, job.conn, job.id, job.started + 1, None,
                                           codes.AS_DELIVERED, True, {}))

    # realignment

    def realignment_info(self, call):
        """(status, RealignmentInfo) of the page just started."""
        zero = {"cancel": False, "needsRealignment": False, "lColumns": 0, "lMaxOffset": 0,
                "lChannels": 0}
        with self._lock:
            if self.caps.realignment is None:
                return codes.SUCCESS, zero
            ex = self._exchange
            if ex is None or ex.page.released.is_set():
                return codes.INVALID_STATE, zero
            ex.info_sent = True
            if not ex.needs:
                call.after_reply.append(ex.page.released.set)
            self._trace("realignment-info", ex.page.job_id, ex.page.number, int(ex.needs),
                        ex.columns)
            return codes.SUCCESS, ex.info()

    def realignment_data(self, call, data):
        """(status, RealignmentData): the run of offsets from the client's count on."""
        with self._lock:
            ex = self._exchange
            if ex is None or not ex.needs or not ex.info_sent or ex.page.released.is_set():
                return codes.INVALID_STATE, data
            held = data["offset_read"]
            if held > ex.columns:
                return codes.INVALID_PARAMETER, data
            run = ex.offsets[held:held + limits.REALIGNMENT_RUN]
            self._trace("realignment-data", ex.page.job_id, ex.page.number, held, len(run))
            if held + len(run) >= ex.columns:
                call.after_reply.append(ex.page.released.set)
            return codes.SUCCESS, {"cancel": False, "channel_offsets": ex.channel_offsets,
                                   "offsets": run, "offsets_size": ex.columns,
                                   "offset_read": held}

    def forget(self, conn):
        """A connection has closed: its reservation lapses and its job ends."""
        self.reservations.release(conn)
        with self._lock:
            if self._job is not None and self._job.conn is conn:
                self._trace("job", self._job.id, "dropped")
                self._job = None
