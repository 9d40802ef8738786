"""Schema types against octets laid out by hand: struct members in order,
sequences behind a count, arrays without one, each element aligned in place."""

import unittest

from ..cdr import BIG_ENDIAN, LITTLE_ENDIAN, BufferSource, CdrReader, CdrWriter, WireError
from ..idl_types import (BOOLEAN, OCTET, SHORT, STRING, ULONG, USHORT, Array, Sequence, Struct)
from ..operation import In, InOut, Out, Operation

POINT = Struct("Point", (("tag", OCTET), ("x", ULONG), ("name", STRING)))


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


class TypesTest(unittest.TestCase):
    CASES = [
        ("struct members aligned in place", POINT, LITTLE_ENDIAN,
         {"tag": 1, "x": 2, "name": "ab"}, "01 000000 02000000 02000000 6162"),
        ("sequence of structs", Sequence(POINT), BIG_ENDIAN,
         [{"tag": 9, "x": 1, "name": ""}, {"tag": 8, "x": 2, "name": "z"}],
         "00000002 09 000000 00000001 00000000 08 000000 00000002 00000001 7A"),
        ("octet array has no count", Array(OCTET, 3), LITTLE_ENDIAN, b"\x01\x02\x03", "010203"),
        ("array of ushorts", Array(USHORT, 2), BIG_ENDIAN, [1, 2], "0001 0002"),
        ("sequence of shorts", Sequence(SHORT), LITTLE_ENDIAN, [-1], "01000000 FFFF"),
    ]

    def test_cases(self):
        for name, kind, order, value, expected in self.CASES:
            with self.subTest(name):
                w = CdrWriter(order)
                kind.write(w, value)
                self.assertEqual(w.getvalue(), h(expected))
                r = CdrReader(BufferSource(h(expected)), order, limit=len(h(expected)))
                self.assertEqual(kind.read(r), value)

    def test_sequence_count_beyond_the_message_is_refused(self):
        r = CdrReader(BufferSource(h("FFFFFF00 01")), LITTLE_ENDIAN, limit=5)
        with self.assertRaises(WireError):
            Sequence(SHORT).read(r)


class OperationTest(unittest.TestCase):
    OP = Operation("op", (In("a", ULONG), InOut("b", SHORT), Out("c", BOOLEAN)), result=STRING)

    def test_arguments_are_the_in_and_inout_values(self):
        r = CdrReader(BufferSource(h("07000000 0300")), LITTLE_ENDIAN)
        self.assertEqual(self.OP.read_arguments(r), [7, 3])

    def test_reply_is_the_result_then_inout_and_out_in_order(self):
        result, outs = self.OP.outputs(("x", 4, True))
        w = CdrWriter(LITTLE_ENDIAN, offset=12)
        self.OP.write_reply(w, result, outs)
        self.assertEqual(w.getvalue(), h("01000000 78 00 0400 01"))

    def test_handler_giving_too_few_values(self):
        with self.assertRaises(TypeError):
            self.OP.outputs(("x", 4))


if __name__ == "__main__":
    unittest.main()
