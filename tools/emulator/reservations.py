"""The device's reservation: one client at a time may hold it; another gets
the busy answer until it is released, its time-out passes, or its holder's
connection closes (unless the reservation is sticky: then only Unreserve with
its id, from any connection, or the time-out ends it)."""

import threading
import time

from . import codes, limits


class Reservations:
    def __init__(self, clock=time.monotonic, sticky=False):
        self._clock = clock
        self._sticky = sticky
        self._lock = threading.Lock()
        self._holder = None
        self._id = 0
        self._last_id = 0
        self._expiry = None  # None: held until released
        self._seconds = 0

    def _lapse(self):
        if self._holder is not None and self._expiry is not None and self._clock() >= self._expiry:
            self._holder = None

    def _renew(self, seconds):
        seconds = min(seconds, limits.MAX_RESERVATION_SECONDS)
        self._seconds = seconds
        self._expiry = None if seconds == 0 else self._clock() + seconds

    def reserve(self, client, seconds):
        """(status, reservation id) for `client`: its own id again while it holds it."""
        with self._lock:
            self._lapse()
            if self._holder is not None and self._holder is not client:
                return codes.INVALID_STATE, 0
            if self._holder is None:
                self._holder = client
                self._last_id += 1
                self._id = self._last_id
            self._renew(seconds)
            return codes.SUCCESS, self._id

    def unreserve(self, client, reservation_id):
        with self._lock:
            self._lapse()
            holds = self._holder is not None and (self._sticky or self._holder is client)
            if not holds or reservation_id != self._id:
                return codes.INVALID_PARAMETER
            self._holder = None
            return codes.SUCCESS

    def admits(self, client, reservation_id):
        """Whether a job of `client` carrying `reservation_id` may run: busy when
        another holds the device, a wrong id when the holder names another."""
        with self._lock:
            self._lapse()
            if self._holder is None:
                return codes.SUCCESS
            if self._holder is not client and not (self._sticky and reservation_id == self._id):
                return codes.INVALID_STATE
            if reservation_id != self._id:
                return codes.INVALID_PARAMETER
            self._renew(self._seconds)
            return codes.SUCCESS

    def holder_id(self, client):
        """The id `client` holds, or 0."""
        with self._lock:
            self._lapse()
            return self._id if self._holder is client else 0

    def release(self, client):
        """The holder's connection has closed."""
        with self._lock:
            if self._holder is client and not self._sticky:
                self._holder = None
