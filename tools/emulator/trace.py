"""The trace file: one line per event a test may want to check, written as it
happens. The events, fields separated by one space:

    connect root|service|usb            a connection was accepted on that port
    root-request tcp|usb HEX            the 12 octets of a root request
    request tcp|usb OPERATION ID R      a Request (R 1: response expected)
    system-exception tcp|usb OP KIND    an exception reply (KIND the index)
    location-forward tcp|usb OP         a forward reply
    locate-request tcp|usb ID           a LocateRequest (never answered)
    usb-data N                          a DATA frame of N octets from the host
    usb-control CODE HEX                a CONTROL frame: code (8 hex digits), input
    dropped tcp|usb REASON              the connection was closed without answer
    device-result tcp|usb OP N          the device-result fault answered N

The scanner's events (T is tcp or usb; JOB and PAGE count from 1, packets from 0):

    query-interface T REPID OBJECT|nil  what QueryInterface handed out
    result T OP N                       the device's result of a two-way operation
    ticket T OP MEMBER=VALUE ...        a ticket as it arrived (gammaTable by its length)
    ticket-refused T OP REASON          the member (or reservation, busy, feeder-empty) refused
    binding tcp HOST PORT matched|unmatched      the ticket's connection, against the
    binding usb CC SS PP matched|unmatched       client's open ones or the data interface
    reservation T ID|busy               a Reserve
    user-ready T VALUE                  the attribute was set
    job JOB submitted PAGES | job JOB dropped    a job and its pages; its connection closed
    start-page JOB refused REASON       a StartPage that starts nothing
    page-start JOB PAGE WIDTH HEIGHT DEPTH ORIENTATION
    page-rendered JOB PAGE FORM OCTETS LINES      FORM raw, sycc, jpeg or jpeg-rgb
    page-failed JOB PAGE REASON         the page could not be made; the job is cancelled
    page-file-failed JOB PAGE SUFFIX    the page folder could not take a copy
    realignment-info JOB PAGE NEEDS COLUMNS
    realignment-data JOB PAGE OFFSET_READ COUNT   one run of offsets
    realignment-wait-ended JOB PAGE     nobody fetched the offsets; the page goes anyway
    packet JOB PAGE N OCTETS EOP CANCELLED EOJ little|big   a packet sent whole
    page-fault JOB PAGE NAME            a page fault struck
    page-broken JOB PAGE                the data connection failed under the page
    cancel JOB accepted|ignored         a CancelJob
"""

import threading


class Trace:
    def __init__(self, path=None):
        self._lock = threading.Lock()
        self._file = open(path, "w", buffering=1, encoding="ascii") if path else None

    def event(self, *fields):
        self.events((fields,))

    def events(self, events):
        """Several events, each a tuple of fields, in one write."""
        if self._file is None:
            return
        text = "".join(" ".join(str(f) for f in fields) + "\n" for fields in events)
        with self._lock:
            self._file.write(text)

    def close(self):
        with self._lock:
            if self._file is not None:
                self._file.close()
                self._file = None
