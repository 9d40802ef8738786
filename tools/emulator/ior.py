"""Object references on the wire (repository id and tagged profiles) and their
stringified form, "IOR:" and the upper-case hexadecimal of an encapsulation."""

from dataclasses import dataclass

from .encapsulation import encapsulate, read_whole
from .profiles import check_profile_count, profile_from_body

PREFIX = "IOR:"


@dataclass(frozen=True)
class Ior:
    """A reference: the interface's repository id ("" for none) and its profiles.
    A reference without profiles is the nil reference."""

    type_id: str = ""
    profiles: tuple = ()

    def is_nil(self):
        return not self.profiles

    def write(self, w):
        w.string(self.type_id)
        w.ulong(len(self.profiles))
        for profile in self.profiles:
            w.ulong(profile.tag)
            w.octet_seq(profile.body(w.byte_order))

    @staticmethod
    def read(r):
        type_id = r.string()
        count = r.ulong()
        check_profile_count(count, r)
        profiles = []
        for _ in range(count):
            tag = r.ulong()
            profiles.append(profile_from_body(tag, r.octet_seq()))
        return Ior(type_id, tuple(profiles))

    def to_string(self, byte_order):
        return PREFIX + encapsulate(byte_order, self.write).hex().upper()

    @staticmethod
    def from_string(text):
        """Parse a stringified reference strictly (WireError or ValueError on any
        fault): this side only reads references that tests hand it."""
        if not text.startswith(PREFIX):
            raise ValueError("not a stringified reference")
        return read_whole(bytes.fromhex(text[len(PREFIX):]), Ior.read)


NIL = Ior()
