#!/usr/bin/env python3
"""Writes the CDR target's seeds: byte-order flag, program length, program
(one operation code per byte, as the target numbers them), then CDR octets
laid out for that program in that byte order."""
import os
import struct
import sys

out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "cdr_stream")
os.makedirs(out_dir, exist_ok=True)

OCTET, BOOLEAN, CHAR, SHORT, USHORT, LONG, ULONG, FLOAT, DOUBLE, KIND, OCTETS, STRING, OCTET_SEQ = range(13)


class Writer:
    def __init__(self, little):
        self.order = "<" if little else ">"
        self.data = bytearray()

    def align(self, n):
        self.data += b"\0" * (-len(self.data) % n)

    def put(self, fmt, value):
        size = struct.calcsize(fmt)
        self.align(size)
        self.data += struct.pack(self.order + fmt, value)

    def string(self, text):
        self.put("I", len(text))  # no terminating NUL on this wire
        self.data += text


def seed(name, little, ops):
    w = Writer(little)
    program = []
    for op, value in ops:
        program.append(op)
        if op == STRING:
            w.string(value)
        elif op == OCTET_SEQ:
            w.string(value)
        elif op == OCTETS:
            w.data += value
        else:
            w.put(value[0], value[1])
    body = bytes([1 if little else 0, len(program)]) + bytes(program) + bytes(w.data)
    with open(os.path.join(out_dir, "%s_%s" % (name, "le" if little else "be")), "wb") as f:
        f.write(body)


for little in (True, False):
    seed("primitives", little, [(OCTET, ("B", 7)), (SHORT, ("h", -2)), (LONG, ("i", 100000)),
                                (DOUBLE, ("d", 1.5)), (USHORT, ("H", 9)), (FLOAT, ("f", 0.25)),
                                (ULONG, ("I", 0xFFFFFFFF)), (BOOLEAN, ("B", 1)), (CHAR, ("B", 65))])
    seed("strings", little, [(STRING, b"abc"), (STRING, b""), (LONG, ("i", 3)), (STRING, b"IDL:Scan2:1.0")])
    seed("octet_sequences", little, [(OCTET_SEQ, bytes(range(20))), (OCTET, ("B", 1)), (OCTET_SEQ, b"")])
    seed("kinds", little, [(KIND, ("I", 15)), (KIND, ("I", 18)), (KIND, ("I", 0xFFFFFFFF)), (LONG, ("i", -8))])
