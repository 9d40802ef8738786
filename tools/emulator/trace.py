"""The trace file: one line per event a test may want to check (the octets of
a root request, each channel frame, each request), written as it happens."""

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
