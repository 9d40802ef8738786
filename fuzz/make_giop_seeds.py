#!/usr/bin/env python3
"""Writes the GIOP message target's reply seeds: a piece size, then a GIOP 1.0
Reply whose request id picks the call's shape as the target numbers it (three
bits a slot: result, first, second; 0 none, 1 ulong, 2 string, 3 octet
sequence, 4 any, 5 object reference, 6 type code, 7 in-out ushort), with a
body for each reply status, in both byte orders."""
import os
import struct
import sys

out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "giop_message")
os.makedirs(out_dir, exist_ok=True)

NO_EXCEPTION, USER_EXCEPTION, SYSTEM_EXCEPTION, LOCATION_FORWARD = range(4)
NONE, ULONG, STRING, OCTETS, ANY, OBJECT, TYPECODE, USHORT = range(8)
TK_LONG, TK_STRUCT, TK_SEQUENCE = 3, 15, 19


def script(result, first=NONE, second=NONE):
    return result | first << 3 | second << 6


class Body:
    """CDR laid out from the message's first octet, as GIOP aligns it."""

    def __init__(self, little, at=0):
        self.o = "<" if little else ">"
        self.data = bytearray()
        self.at = at

    def align(self, n):
        self.data += b"\0" * (-(self.at + len(self.data)) % n)

    def put(self, fmt, *values):
        self.align(struct.calcsize(fmt[0]))
        self.data += struct.pack(self.o + fmt, *values)
        return self

    def string(self, text):
        return self.put("I", len(text)).raw(text)

    def raw(self, octets):
        self.data += octets
        return self

    def ior(self, little):
        host = b"127.0.0.5"
        profile = Body(little)
        profile.raw(bytes([1 if little else 0, 1, 0])).string(host).put("H", 9600).string(b"IIOP1.0\0probe")
        self.string(b"IDL:Device:1.0").put("I", 1).put("I", 0).put("I", len(profile.data)).raw(profile.data)
        return self


def reply(little, request_id, status, fill):
    header = b"GIOP" + bytes([1, 0, 1 if little else 0, 1])
    body = Body(little, at=12)
    body.put("I", 0)  # no service contexts
    body.put("II", request_id, status)
    fill(body)
    size = struct.pack(("<" if little else ">") + "I", len(body.data))
    return bytes([8]) + header + size + bytes(body.data)


def recursive_type(b):
    # struct R { sequence<R> next; }, the indirection pointing back at R's kind.
    b.align(4)
    start = b.at + len(b.data)
    b.put("I", TK_STRUCT).string(b"IDL:R:1.0").string(b"R").put("I", 1).string(b"next")
    b.put("I", TK_SEQUENCE).put("I", 0).put("I", 0xFFFFFFFF)
    offset_at = b.at + len(b.data)
    b.put("i", start - (offset_at + 4))  # counted from the end of the offset


seeds = {
    "reply_numbers_text_octets": (script(ULONG, STRING, OCTETS), NO_EXCEPTION,
                                  lambda b: b.put("I", 7).string(b"abc").put("I", 3).raw(b"\1\2\3")),
    "reply_any_and_inout": (script(ANY, USHORT), NO_EXCEPTION,
                            lambda b: b.put("I", TK_LONG).put("i", -5).put("H", 12)),
    "reply_object_and_type_code": (script(OBJECT, TYPECODE), NO_EXCEPTION,
                                   lambda b: (b.ior(b.o == "<"), recursive_type(b))),
    "reply_user_exception": (script(NONE), USER_EXCEPTION,
                             lambda b: b.string(b"IDL:Scan/Busy:1.0").put("I", 1)),
    "reply_system_exception": (script(NONE), SYSTEM_EXCEPTION,
                               lambda b: b.string(b"IDL:CORBA/Marshaling:1.0").put("II", 4, 1)),
    "reply_location_forward": (script(ULONG), LOCATION_FORWARD, lambda b: b.ior(b.o == "<")),
}

for little in (True, False):
    order = "le" if little else "be"
    for name, (request_id, status, fill) in seeds.items():
        with open(os.path.join(out_dir, "%s_%s" % (name, order)), "wb") as f:
            f.write(reply(little, request_id, status, fill))
