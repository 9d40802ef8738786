"""CDR primitives against octets written out by hand from the wire tables."""

import math
import unittest

from ..cdr import BIG_ENDIAN, LITTLE_ENDIAN, BufferSource, CdrReader, CdrWriter, EndOfInput, WireError
from ..encapsulation import encapsulate, open_encapsulation


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


class WriterGoldenTest(unittest.TestCase):
    # (name, byte order, start offset, writes, expected octets)
    CASES = [
        ("ulong at count 5 after 3 zero pads", LITTLE_ENDIAN, 0,
         [("octets", b"\xAA" * 5), ("ulong", 0x01020304)], "AAAAAAAAAA 000000 04030201"),
        ("ulong big endian", BIG_ENDIAN, 0, [("ulong", 0x01020304)], "01020304"),
        ("double at count 4 after 4 pads", LITTLE_ENDIAN, 0,
         [("ulong", 1), ("double", 1.0)], "01000000 00000000 000000000000F03F"),
        ("double big endian", BIG_ENDIAN, 0, [("double", 1.0)], "3FF0000000000000"),
        ("short at even count has no pad", LITTLE_ENDIAN, 0,
         [("octets", b"\x01\x02"), ("short", -2)], "0102 FEFF"),
        ("boolean 2 written as 1", LITTLE_ENDIAN, 0, [("boolean", 2)], "01"),
        ("string without NUL", LITTLE_ENDIAN, 0, [("string", "abc")], "03000000 616263"),
        ("empty string is a zero length", LITTLE_ENDIAN, 0, [("string", "")], "00000000"),
        ("octet sequence", BIG_ENDIAN, 0, [("octet_seq", b"\x00\xAB")], "00000002 00AB"),
        ("alignment counts from the message start", LITTLE_ENDIAN, 12,
         [("octet", 1), ("ulong", 7)], "01 000000 07000000"),
        ("offset 13 pads a ushort by one", BIG_ENDIAN, 13, [("ushort", 0x1234)], "00 1234"),
    ]

    def test_cases(self):
        for name, order, offset, writes, expected in self.CASES:
            with self.subTest(name):
                w = CdrWriter(order, offset)
                for method, value in writes:
                    getattr(w, method)(value)
                self.assertEqual(w.getvalue(), h(expected))


class ReaderTest(unittest.TestCase):
    def reader(self, octets, order=LITTLE_ENDIAN, offset=0, limit=None):
        return CdrReader(BufferSource(h(octets)), order, offset, limit)

    def test_byte_order_decides_significance(self):
        self.assertEqual(self.reader("01020304", BIG_ENDIAN).ulong(), 0x01020304)
        self.assertEqual(self.reader("01020304", LITTLE_ENDIAN).ulong(), 0x04030201)

    def test_double_swapped_reverses_all_eight_octets(self):
        self.assertEqual(self.reader("3FF0000000000000", BIG_ENDIAN).double(), 1.0)
        self.assertEqual(self.reader("000000000000F03F", LITTLE_ENDIAN).double(), 1.0)

    def test_boolean_reads_any_nonzero_as_true(self):
        self.assertTrue(self.reader("02").boolean())
        self.assertFalse(self.reader("00").boolean())

    def test_alignment_skips_pads_from_the_start_offset(self):
        r = self.reader("01 FFFFFF 05000000", offset=12)
        self.assertEqual(r.octet(), 1)
        self.assertEqual(r.ulong(), 5)

    def test_string_has_no_terminator(self):
        r = self.reader("02000000 6162 0300")
        self.assertEqual(r.string(), "ab")
        self.assertEqual(r.ushort(), 3)

    def test_length_beyond_the_message_is_refused_before_reading(self):
        r = self.reader("10000000 6162", limit=6)
        with self.assertRaises(WireError):
            r.octet_seq()

    def test_huge_streamed_length_is_refused(self):
        with self.assertRaises(WireError):
            self.reader("FFFFFFFF 61").string()

    def test_stream_ending_inside_a_value(self):
        with self.assertRaises(EndOfInput):
            self.reader("0500000061").string()

    def test_round_trip_of_every_primitive_both_orders(self):
        values = [("octet", 200), ("boolean", True), ("short", -300), ("ushort", 65000),
                  ("long", -7), ("ulong", 0xFFFFFFFE), ("float", 1.5), ("double", math.pi),
                  ("string", "IDL:x:1.0"), ("octet_seq", b"\x00\x01")]
        for order in (BIG_ENDIAN, LITTLE_ENDIAN):
            w = CdrWriter(order, 3)
            for method, value in values:
                getattr(w, method)(value)
            r = CdrReader(BufferSource(w.getvalue()), order, 3)
            for method, value in values:
                with self.subTest(order=order, method=method):
                    self.assertEqual(getattr(r, method)(), value)


class EncapsulationTest(unittest.TestCase):
    def test_little_endian_ulong_5(self):
        self.assertEqual(encapsulate(LITTLE_ENDIAN, lambda w: w.ulong(5)), h("01 000000 05000000"))

    def test_reader_swaps_for_a_big_endian_encapsulation(self):
        self.assertEqual(open_encapsulation(h("00 000000 00000005")).ulong(), 5)
        self.assertEqual(open_encapsulation(h("01 000000 05000000")).ulong(), 5)

    def test_reading_past_the_end_fails_instead_of_blocking(self):
        r = open_encapsulation(h("01 000000"))
        with self.assertRaises(WireError):
            r.ulong()

    def test_empty_encapsulation(self):
        with self.assertRaises(WireError):
            open_encapsulation(b"")


if __name__ == "__main__":
    unittest.main()
