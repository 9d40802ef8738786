"""Profile bodies, broker keys and stringified references against octets laid
out by hand from the wire tables."""

import unittest

from ..cdr import BIG_ENDIAN, LITTLE_ENDIAN, WireError
from ..ior import Ior
from ..profiles import (IIOP_PROTOCOL, USB_PROTOCOL, BrokerKey, Dot4Profile, IiopProfile,
                        OpaqueProfile, UsbProfile, profile_from_body)


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


# "emulator" and "probe" as octet sequences, little endian, each preceded by its length.
IDS_LE = "08000000 656D756C61746F72 05000000 70726F6265"
IIOP_KEY_LE = "01 49494F50312E30 " + IDS_LE                 # 1 + 7 octets: no pad
USB_KEY_LE = "01 555342494F50312E30 0000 " + IDS_LE  # 1 + 9 octets: 2 pads
IIOP_KEY_BE = "00 49494F50312E30 00000008 656D756C61746F72 00000005 70726F6265"
KEY = BrokerKey("emulator", "probe")


class BrokerKeyTest(unittest.TestCase):
    def test_encodings(self):
        cases = [
            ("IIOP mark, little endian", IIOP_PROTOCOL, LITTLE_ENDIAN, IIOP_KEY_LE),
            ("USB mark pads the length by two", USB_PROTOCOL, LITTLE_ENDIAN, USB_KEY_LE),
            ("IIOP mark, big endian", IIOP_PROTOCOL, BIG_ENDIAN, IIOP_KEY_BE),
        ]
        for name, mark, order, expected in cases:
            with self.subTest(name):
                self.assertEqual(KEY.encode(mark, order), h(expected))
                self.assertEqual(BrokerKey.decode(h(expected), mark), KEY)

    def test_keys_that_are_not_the_form(self):
        cases = [
            ("another transport's mark", h(IIOP_KEY_LE), USB_PROTOCOL),
            ("an octet after the second sequence", h(IIOP_KEY_LE) + b"\x00", IIOP_PROTOCOL),
            ("second sequence missing", h("01 49494F50312E30 08000000 656D756C61746F72"),
             IIOP_PROTOCOL),
            ("too short for the mark", h("01 4949"), IIOP_PROTOCOL),
            ("empty", b"", IIOP_PROTOCOL),
        ]
        for name, key, mark in cases:
            with self.subTest(name):
                self.assertIsNone(BrokerKey.decode(key, mark))


IIOP_BODY_LE = ("01 0100 00 09000000 3132372E302E302E35 00 401F "
                "1D000000 " + IIOP_KEY_LE)
USB_BODY_LE = ("01 0100 00 01000000 41 000000 02000000 4243 0000 01000000 44 000000 "
               "01000000 FF0101 00 03000000 0A0B0C")
DOT4_BODY_LE = ("01 0100 00 01000000 41 000000 01000000 42 000000 01000000 43 000000 "
                "04000000 7363616E 07 000000 02000000 0102")


class ProfileBodyTest(unittest.TestCase):
    def test_bodies(self):
        cases = [
            ("IIOP", IiopProfile("127.0.0.5", 8000, h(IIOP_KEY_LE)), IIOP_BODY_LE),
            ("USB", UsbProfile(("A", "BC", "D"), ((0xFF, 1, 1),), h("0A0B0C")), USB_BODY_LE),
            ("IEEE 1284.4", Dot4Profile(("A", "B", "C"), "scan", 7, h("0102")), DOT4_BODY_LE),
        ]
        for name, profile, expected in cases:
            with self.subTest(name):
                self.assertEqual(profile.body(LITTLE_ENDIAN), h(expected))
                self.assertEqual(profile_from_body(profile.tag, h(expected)), profile)

    def test_big_endian_iiop_body(self):
        profile = IiopProfile("h", 0x1234, b"\x09")
        self.assertEqual(profile.body(BIG_ENDIAN), h("00 0100 00 00000001 68 00 1234 00000001 09"))

    def test_refused_bodies(self):
        cases = [
            ("IIOP version 1.1", 0, h("01 0101 00 01000000 68 00 0100 00000000")),
            ("USB count beyond the body", 0xFFFFFFFF,
             h("01 0100 00 01000000 41 000000 01000000 42 000000 01000000 43 000000 "
               "05000000 FF0101")),
            ("IIOP body cut inside the key", 0, h("01 0100 00 01000000 68 00 0100 08000000 01")),
        ]
        for name, tag, body in cases:
            with self.subTest(name):
                with self.assertRaises(WireError):
                    profile_from_body(tag, body)

    def test_unknown_tag_keeps_its_body(self):
        profile = profile_from_body(0x08104804, h("01 000000 00000000"))
        self.assertEqual(profile, OpaqueProfile(0x08104804, h("01 000000 00000000")))


class StringifiedReferenceTest(unittest.TestCase):
    def test_nil_reference(self):
        self.assertEqual(Ior().to_string(LITTLE_ENDIAN), "IOR:01" + "00" * 11)
        self.assertTrue(Ior.from_string("IOR:01" + "00" * 11).is_nil())

    def test_reference_with_one_iiop_profile(self):
        profile = IiopProfile("127.0.0.5", 8000, h(IIOP_KEY_LE))
        body = h(IIOP_BODY_LE)
        expected = (h("01 000000 15000000") + b"IDL:EmulatorProbe:1.0" + h("000000 01000000")
                    + h("00000000") + len(body).to_bytes(4, "little") + body)
        text = Ior("IDL:EmulatorProbe:1.0", (profile,)).to_string(LITTLE_ENDIAN)
        self.assertEqual(text, "IOR:" + expected.hex().upper())
        self.assertEqual(Ior.from_string(text).profiles, (profile,))

    def test_big_endian_reference_reads_back(self):
        ior = Ior("IDL:x:1.0", (UsbProfile(("a", "b", "c"), ((1, 2, 3),), b"k"),))
        text = ior.to_string(BIG_ENDIAN)
        self.assertTrue(text.startswith("IOR:00"))
        self.assertEqual(Ior.from_string(text), ior)

    def test_texts_that_are_no_reference(self):
        for text in ("ior:01000000", "IOR", "IOR:", "IOR:01000000FFFFFFFF"):
            with self.subTest(text):
                with self.assertRaises((ValueError, WireError)):
                    Ior.from_string(text)


if __name__ == "__main__":
    unittest.main()
