"""Tagged profiles of object references: their tags, their bodies and the
broker's own object-key form that carries an instance id and an object id."""

from dataclasses import dataclass

from . import limits
from .cdr import WireError
from .encapsulation import encapsulate, read_whole

TAG_IIOP = 0
TAG_BIDI_IIOP = 0x08104804
TAG_USB = 0xFFFFFFFF
TAG_DOT4 = 0xFFFFFFD4

# The protocol names, which are also the marks at the head of a broker key.
IIOP_PROTOCOL = "IIOP1.0"
USB_PROTOCOL = "USBIOP1.0"
DOT4_PROTOCOL = "DOT4IOP1.0"

_VERSION = (1, 0)


@dataclass(frozen=True)
class BrokerKey:
    """The object key form that names an object by the broker instance that
    made it and its id there, behind the transport's protocol mark."""

    instance_id: str
    object_id: str

    def encode(self, mark, byte_order):
        def write(w):
            w.octets(mark.encode("ascii"))
            w.octet_seq(self.instance_id.encode("latin-1"))
            w.octet_seq(self.object_id.encode("latin-1"))
        return encapsulate(byte_order, write)

    @staticmethod
    def decode(key, mark):
        """The key's two ids, or None when the key is not this mark's form or does
        not end exactly after the second sequence."""
        try:
            def read(r):
                if r.octets(len(mark)) != mark.encode("ascii"):
                    raise WireError("key mark")
                instance_id = r.octet_seq().decode("latin-1")
                return BrokerKey(instance_id, r.octet_seq().decode("latin-1"))
            return read_whole(key, read)
        except WireError:
            return None


def _write_version(w):
    w.char(_VERSION[0])
    w.char(_VERSION[1])


def _read_version(r):
    version = (r.char(), r.char())
    if version != _VERSION:
        raise WireError(f"profile version {version[0]}.{version[1]}")


def _write_device_head(w, identity):
    """Version and the three identity strings, which USB and IEEE 1284.4 bodies share."""
    _write_version(w)
    for text in identity:
        w.string(text)


def _read_device_head(r):
    _read_version(r)
    return (r.string(), r.string(), r.string())


@dataclass(frozen=True)
class IiopProfile:
    """A TCP end point and the object key there (tag 0)."""

    host: str
    port: int
    object_key: bytes
    tag = TAG_IIOP

    def body(self, byte_order):
        def write(w):
            _write_version(w)
            w.string(self.host)
            w.ushort(self.port)
            w.octet_seq(self.object_key)
        return encapsulate(byte_order, write)

    @staticmethod
    def from_body(body):
        def read(r):
            _read_version(r)
            return IiopProfile(r.string(), r.ushort(), r.octet_seq())
        return read_whole(body, read)


@dataclass(frozen=True)
class UsbProfile:
    """A device by its three identity strings, the USB interfaces (class,
    subclass, protocol) on which its broker listens, and the key (tag -1)."""

    identity: tuple
    listening_points: tuple
    object_key: bytes
    tag = TAG_USB

    def body(self, byte_order):
        def write(w):
            _write_device_head(w, self.identity)
            w.ulong(len(self.listening_points))
            for point in self.listening_points:
                for octet in point:
                    w.octet(octet)
            w.octet_seq(self.object_key)
        return encapsulate(byte_order, write)

    @staticmethod
    def from_body(body):
        def read(r):
            identity = _read_device_head(r)
            count = r.ulong()
            if count * 3 > r.octets_left():
                raise WireError("listening point count", count, r.octets_left() // 3)
            points = tuple((r.octet(), r.octet(), r.octet()) for _ in range(count))
            return UsbProfile(identity, points, r.octet_seq())
        return read_whole(body, read)


@dataclass(frozen=True)
class Dot4Profile:
    """An IEEE 1284.4 channel of a device: identity, channel name and number (tag -44)."""

    identity: tuple
    channel_name: str
    channel_number: int
    object_key: bytes
    tag = TAG_DOT4

    def body(self, byte_order):
        def write(w):
            _write_device_head(w, self.identity)
            w.string(self.channel_name)
            w.octet(self.channel_number)
            w.octet_seq(self.object_key)
        return encapsulate(byte_order, write)

    @staticmethod
    def from_body(body):
        def read(r):
            identity = _read_device_head(r)
            return Dot4Profile(identity, r.string(), r.octet(), r.octet_seq())
        return read_whole(body, read)


@dataclass(frozen=True)
class OpaqueProfile:
    """A profile of a tag this side does not read, kept as its body octets."""

    tag: int
    raw_body: bytes

    def body(self, byte_order):
        return self.raw_body


_READERS = {
    TAG_IIOP: IiopProfile.from_body,
    TAG_USB: UsbProfile.from_body,
    TAG_DOT4: Dot4Profile.from_body,
}


def profile_from_body(tag, body):
    """The profile class of `tag` decoded from `body` (WireError when refused),
    or an opaque profile for a tag without a reader."""
    reader = _READERS.get(tag)
    return OpaqueProfile(tag, body) if reader is None else reader(body)


def check_profile_count(count, reader):
    """Profiles each take at least 8 octets (tag and body length)."""
    left = reader.octets_left()
    bound = limits.MAX_PROFILES if left is None else min(limits.MAX_PROFILES, left // 8)
    if count > bound:
        raise WireError("profile count", count, bound)

