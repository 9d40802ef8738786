"""`Probe`, the emulator's test interface: a few operations whose answers
follow from their arguments, so that a client can check each road of a call
(strings, octet sequences, alignment of every width, out and inout values,
oneway calls and returned references)."""

import threading

from .idl_types import BOOLEAN, DOUBLE, LONG, OBJECT, OCTET_SEQ, STRING
from .ior import NIL
from .operation import In, InOut, Out, operation
from .servant import Servant

REPOSITORY_ID = "IDL:EmulatorProbe:1.0"


class Probe(Servant):
    repository_id = REPOSITORY_ID

    def __init__(self):
        self._lock = threading.Lock()
        self._notices = []

    @operation("echoString", In("text", STRING), result=STRING)
    def echo_string(self, call, text):
        return text

    @operation("echoOctets", In("data", OCTET_SEQ), result=OCTET_SEQ)
    def echo_octets(self, call, data):
        return data

    @operation("add", In("a", LONG), In("b", LONG), result=LONG)
    def add(self, call, a, b):
        return (a + b + 2**31) % 2**32 - 2**31  # wraps as a 32-bit long does

    @operation("halve", In("value", DOUBLE), InOut("count", LONG), Out("negative", BOOLEAN),
               result=DOUBLE)
    def halve(self, call, value, count):
        return value / 2, count + 1, value < 0

    @operation("notify", In("text", STRING), oneway=True)
    def notify(self, call, text):
        with self._lock:
            self._notices.append(text)

    @operation("lastNotice", result=STRING)
    def last_notice(self, call):
        with self._lock:
            return self._notices[-1] if self._notices else ""

    @operation("lookup", In("object_id", STRING), result=OBJECT)
    def lookup(self, call, object_id):
        """A reference to the object served under that id, over the caller's
        transport; the nil reference when there is none."""
        return call.reference(object_id) if call.table.find(object_id) else NIL
