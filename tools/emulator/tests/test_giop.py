"""GIOP headers against octets written out by hand."""

import unittest

from .. import giop
from ..cdr import BufferSource, WireError

# A Request with no arguments for operation "ab", empty key, id 5, response
# expected: header with size 0xFFFFFFFF, then the request header.
REQUEST_AB = bytes.fromhex(
    "47494F50 0100 01 00 FFFFFFFF"
    "00000000 05000000 01 000000 00000000 02000000 6162 0000 00000000")


class RequestHeaderTest(unittest.TestCase):
    def test_streamed_request_read_field_by_field(self):
        header = giop.decode_header(REQUEST_AB[:12])
        self.assertTrue(header.streamed)
        r = giop.message_reader(BufferSource(REQUEST_AB[12:]), header)
        request = giop.read_request_header(r)
        self.assertEqual((request.request_id, request.response_expected, request.object_key,
                          request.operation, request.principal), (5, True, b"", "ab", b""))
        self.assertEqual(r.position(), len(REQUEST_AB))

    def test_big_endian_request(self):
        octets = bytes.fromhex("47494F50 0100 00 00 FFFFFFFF"
                               "00000000 00000009 00 000000 00000001 4B 000000 00000001 78 000000"
                               "00000000")
        header = giop.decode_header(octets[:12])
        request = giop.read_request_header(giop.message_reader(BufferSource(octets[12:]), header))
        self.assertEqual((request.request_id, request.response_expected, request.object_key,
                          request.operation), (9, False, b"K", "x"))

    def test_magic_is_not_compared_but_version_is(self):
        self.assertEqual(giop.decode_header(bytes.fromhex("58585858 0100 01 01 00000000")).message_type, 1)
        with self.assertRaises(WireError):
            giop.decode_header(bytes.fromhex("47494F50 0101 01 00 FFFFFFFF"))

    def test_service_contexts_are_skipped(self):
        octets = bytes.fromhex("02000000 01000000 01000000 AA 000000 02000000 00000000"
                               "07000000 00 000000 00000000 01000000 7A 000000 00000000")
        request = giop.read_request_header(
            giop.message_reader(BufferSource(octets), giop.MessageHeader(1, 0, len(octets))))
        self.assertEqual((request.request_id, request.operation), (7, "z"))


class ReplyTest(unittest.TestCase):
    def test_reply_has_its_exact_size(self):
        message = giop.reply(1, 5, giop.NO_EXCEPTION, lambda w: w.double(2.0))
        self.assertEqual(message, bytes.fromhex(
            "47494F50 0100 01 01 14000000"
            "00000000 05000000 00000000 0000000000000040"))  # 24 is 8-aligned: no pad

    def test_big_endian_reply(self):
        message = giop.reply(0, 1, giop.SYSTEM_EXCEPTION, lambda w: w.octet(9))
        self.assertEqual(message, bytes.fromhex("47494F50 0100 00 01 0000000D"
                                                "00000000 00000001 00000002 09"))

    def test_root_request(self):
        self.assertEqual(giop.root_request(1), bytes.fromhex("47494F500100010700000000"))


if __name__ == "__main__":
    unittest.main()
