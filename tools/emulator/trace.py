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
"""

import threading


class Trace:
    def __init__(self, path=None):
        self._lock = threading.Lock()
        self._file = open(path, "w", buffering=1, encoding="ascii") if path else None

    def event(self, *fields):
        if self._file is None:
            return
        line = " ".join(str(f) for f in fields)
        with self._lock:
            self._file.write(line + "\n")

    def close(self):
        with self._lock:
            if self._file is not None:
                self._file.close()
                self._file = None
