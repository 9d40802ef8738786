"""Faults that a test switches on from the command line.

A fault is written NAME[:ARG][@OPERATION][#TIMES]. ARG is the fault's
argument where it takes one; @OPERATION limits a reply fault to requests for
that operation; #TIMES limits how often it strikes (without it, every time).
Startup faults shape the listeners, root faults the root-reference answer,
reply faults the answer to a two-way request, usb faults the channel, page
faults the packets of a page (#TIMES counts pages), device faults what the
scanner itself answers."""

import threading
from dataclasses import dataclass

from .system_exceptions import kind_from_text

STARTUP = "startup"
ROOT = "root"
REPLY = "reply"
USB = "usb"
PAGE = "page"
DEVICE = "device"


def _no_argument(text):
    if text is not None:
        raise ValueError("takes no argument")
    return None


def _count(text):
    if text is None or not text.isdigit() or int(text) > 0xFFFFFFFF:
        raise ValueError("needs a count of octets 0..4294967295")
    return int(text)


def _packets(text):
    """Whole packets sent before the fault strikes (default 1)."""
    if text is None:
        return 1
    if not text.isdigit() or int(text) > 0xFFFFFFFF:
        raise ValueError("needs a count of packets")
    return int(text)


def _result(text):
    if text is None or not text.isdigit() or int(text) > 0xFFFFFFFF:
        raise ValueError("needs a device result 0..4294967295")
    return int(text)


def _id(text):
    if text is None or not text.isdigit() or not 0 < int(text) <= 0xFFFFFFFF:
        raise ValueError("needs an id 1..4294967295")
    return int(text)


def _rows(text):
    if text is None or not text.isdigit() or int(text) == 0 or int(text) > 0xFFFFFFFF:
        raise ValueError("needs a count of rows 1..4294967295")
    return int(text)


def _small_count(text):
    if text is None or not text.isdigit() or int(text) > 0xFFFF:
        raise ValueError("needs a count 0..65535")
    return int(text)


def _kind(text):
    return kind_from_text("Transient" if text is None else text)


@dataclass(frozen=True)
class FaultKind:
    scope: str
    parse_argument: object
    effect: str


FAULTS = {
    "refuse-root": FaultKind(STARTUP, _no_argument,
                             "the root port is held but not listening: connects are refused"),
    "refuse-service": FaultKind(STARTUP, _no_argument,
                                "the service port named in references refuses connects"),
    "root-length": FaultKind(ROOT, _count,
                             "announce ARG octets of reference text, send none, stay silent"),
    "root-silent": FaultKind(ROOT, _no_argument,
                             "read the root request and answer nothing"),
    "root-close-after-length": FaultKind(ROOT, _no_argument,
                                         "send the length, then close before the text"),
    "root-pieces": FaultKind(ROOT, _no_argument,
                             "length in two 2-octet pieces (after an empty transfer on USB), "
                             "text in three pieces"),
    "root-pad": FaultKind(ROOT, _count,
                          "the reference text followed by NUL octets up to ARG octets"),
    "system-exception": FaultKind(REPLY, _kind,
                                  "reply with the system exception ARG (name or index; "
                                  "default Transient), completed MAYBE"),
    "location-forward": FaultKind(REPLY, _no_argument,
                                  "reply LOCATION_FORWARD to the same object under its "
                                  "forwarding id, which is served without faults of this kind"),
    "close-mid-reply": FaultKind(REPLY, _no_argument,
                                 "send the first half of the reply, then close"),
    "reset-mid-reply": FaultKind(REPLY, _no_argument,
                                 "send the first half of the reply, then reset the connection "
                                 "(a USB channel is closed)"),
    "silent-reply": FaultKind(REPLY, _no_argument,
                              "read the request and never reply; the connection stays open"),
    "close-message-first": FaultKind(REPLY, _no_argument,
                                     "send a CloseConnection message, then the reply"),
    "stray-reply-first": FaultKind(REPLY, _no_argument,
                                   "send an empty Reply for another request id "
                                   "(the request's id + 1000), then the reply"),
    "never-read": FaultKind(STARTUP, _no_argument,
                            "service connections are accepted and never read from"),
    "root-trickle": FaultKind(ROOT, _count,
                              "send the root answer one octet at a time (one transfer each on USB), "
                              "ARG milliseconds apart"),
    "trickle-reply": FaultKind(REPLY, _count,
                               "send the reply one octet at a time (one transfer each on USB), "
                               "ARG milliseconds apart"),
    "late-reply": FaultKind(REPLY, _count,
                            "send the reply ARG milliseconds late, then serve the connection on"),
    "stray-replies": FaultKind(REPLY, _count,
                               "every ARG milliseconds send an empty Reply for another request id, "
                               "and never the reply"),
    "usb-timeout-refused": FaultKind(USB, _no_argument,
                                     "answer the channel's time-out request with an error status"),
    "device-result": FaultKind(REPLY, _result,
                               "answer the device result ARG in place of the operation's own "
                               "(its out values zero); the operation does nothing"),
    "truncated-packet": FaultKind(PAGE, _packets,
                                  "after ARG packets (default 1) send half a packet, then close"),
    "reset-mid-page": FaultKind(PAGE, _packets,
                                "after ARG packets reset the data connection"),
    "oversize-packet": FaultKind(PAGE, _packets,
                                 "after ARG packets send one whose buffer count is far beyond "
                                 "the octets that follow, then close"),
    "silent-mid-page": FaultKind(PAGE, _packets,
                                 "after ARG packets send nothing more; the connection stays open"),
    "byte-order-packet": FaultKind(PAGE, _packets,
                                   "packet ARG (from 0) in the other byte order than the rest"),
    "eoj-without-eop": FaultKind(PAGE, _no_argument,
                                 "the job's last packet has end of job without end of page"),
    "device-cancel": FaultKind(PAGE, _packets,
                               "after ARG packets the device cancels the job itself"),
    "empty-eop-packet": FaultKind(PAGE, _no_argument,
                                  "the page's octets go in packets without an end flag, then a "
                                  "packet of no octets ends the page"),
    "late-cancel": FaultKind(PAGE, _no_argument,
                             "a cancel is honoured only once the page has gone: its end of page "
                             "first, then the cancel packet"),
    "endless-page": FaultKind(PAGE, _no_argument,
                              "the page never ends: its octets go again and again without an end "
                              "flag, a cancel ignored, until the connection closes"),
    "unended-page": FaultKind(PAGE, _no_argument,
                              "every octet of the page goes, the last packet without an end "
                              "flag, then nothing more; the connection stays open"),
    "overlong-packet": FaultKind(PAGE, _count,
                                 "the first packet carries ARG octets of its own beyond the page "
                                 "(all of them sent), then the page"),
    "realignment-once": FaultKind(DEVICE, _no_argument,
                                  "once a page has been realigned every later page answers that no "
                                  "realignment is needed, its columns still displaced by the same "
                                  "offsets"),
    "wide-realignment": FaultKind(DEVICE, _small_count,
                                  "the realignment table has ARG columns more than the page is wide"),
    "huge-realignment": FaultKind(DEVICE, _no_argument,
                                  "GetRealignmentInfo tells 4294967295 columns (and offsets for "
                                  "none beyond the page)"),
    "few-channel-offsets": FaultKind(DEVICE, _small_count,
                                     "only ARG channel offsets are sent, lChannels still the "
                                     "page's count"),
    "refuse-reserve-with-id": FaultKind(DEVICE, _id,
                                        "Reserve answers 3 (busy) with the reservation id ARG, "
                                        "reserving nothing"),
    "sticky-reservation": FaultKind(DEVICE, _no_argument,
                                    "a reservation outlives its holder's connection: it ends by "
                                    "Unreserve with its id (from any connection) or its time-out"),
    "short-page": FaultKind(PAGE, _rows,
                            "the page ends after its first ARG rows, as a feeder that measures "
                            "its sheet ends one shorter than the job asked: the last packet of "
                            "those rows ends the page (a JFIF page is made of them alone)"),
    "paced-packets": FaultKind(PAGE, _count,
                               "each packet of the page leaves ARG milliseconds after the one "
                               "before, as a slow device's do; a cancel waits for the next one"),
    "odd-splits": FaultKind(PAGE, _no_argument,
                            "the page leaves in pieces of odd sizes across packet boundaries, "
                            "each one transfer over USB and one write over TCP"),
}


@dataclass
class Fault:
    name: str
    argument: object
    operation: str = None
    times: int = None  # None: every time

    @property
    def scope(self):
        return FAULTS[self.name].scope


def parse_fault(text):
    """A Fault from its command-line form; ValueError with the reason otherwise."""
    rest, times = text, None
    if "#" in rest:
        rest, count = rest.rsplit("#", 1)
        if not count.isdigit() or int(count) == 0:
            raise ValueError(f"fault {text!r}: #TIMES needs a positive count")
        times = int(count)
    operation = None
    if "@" in rest:
        rest, operation = rest.split("@", 1)
    name, argument = (rest.split(":", 1) + [None])[:2]
    kind = FAULTS.get(name)
    if kind is None:
        raise ValueError(f"no fault {name!r}; known: {', '.join(FAULTS)}")
    if operation is not None and kind.scope != REPLY:
        raise ValueError(f"fault {name}: only reply faults take @OPERATION")
    if name == "device-result" and operation is None:
        raise ValueError("fault device-result: needs @OPERATION")
    try:
        value = kind.parse_argument(argument)
    except ValueError as e:
        raise ValueError(f"fault {name}: {e}") from None
    return Fault(name, value, operation, times)


class FaultPlan:
    """The faults of one run; `take` hands out a fault and counts its use."""

    def __init__(self, faults=()):
        self._lock = threading.Lock()
        self._faults = list(faults)

    def has(self, name):
        return any(f.name == name for f in self._faults)

    def take(self, scope, operation=None, exclude=()):
        """The first fault of `scope` that still strikes and matches the
        operation (reply faults), or None."""
        with self._lock:
            for fault in self._faults:
                if fault.scope != scope or fault.name in exclude or fault.times == 0:
                    continue
                if fault.operation is not None and fault.operation != operation:
                    continue
                if fault.times is not None:
                    fault.times -= 1
                return fault
            return None


def describe():
    """The fault list for --help."""
    return "\n".join(f"  {name:24} {kind.effect}" for name, kind in FAULTS.items())
