"""IDL types as the schemas of operations use them: each type writes a Python
value to a CDR writer and reads one back from a reader.

Values: integers for the integer kinds, bool for boolean, float, str for
string, bytes for sequence<octet>, lists for other sequences and arrays, dicts
(by member name) for structs, Ior for object references."""

from dataclasses import dataclass

from . import limits
from .cdr import WireError
from .ior import Ior


@dataclass(frozen=True)
class Primitive:
    """A basic kind: `method` names the writer's and reader's operation."""

    name: str
    method: str

    def write(self, w, value):
        getattr(w, self.method)(value)

    def read(self, r):
        return getattr(r, self.method)()

    def zero(self):
        """The value a reply carries where a real one is missing."""
        return _ZEROS.get(self.method, 0)


_ZEROS = {"string": "", "octet_seq": b"", "boolean": False, "float": 0.0, "double": 0.0}

OCTET = Primitive("octet", "octet")
CHAR = Primitive("char", "char")
BOOLEAN = Primitive("boolean", "boolean")
SHORT = Primitive("short", "short")
USHORT = Primitive("unsigned short", "ushort")
LONG = Primitive("long", "long")
ULONG = Primitive("unsigned long", "ulong")
FLOAT = Primitive("float", "float")
DOUBLE = Primitive("double", "double")
STRING = Primitive("string", "string")
OCTET_SEQ = Primitive("sequence<octet>", "octet_seq")


@dataclass(frozen=True)
class ObjectRef:
    """An object reference (Object or any interface)."""

    name: str = "Object"

    def write(self, w, value):
        value.write(w)

    def read(self, r):
        return Ior.read(r)

    def zero(self):
        return Ior()


OBJECT = ObjectRef()


@dataclass(frozen=True)
class Sequence:
    """sequence<element> of a non-octet element: ulong count, then the elements."""

    element: object

    def write(self, w, value):
        w.ulong(len(value))
        for item in value:
            self.element.write(w, item)

    def read(self, r):
        count = r.ulong()
        left = r.octets_left()
        # every element takes at least one octet
        bound = limits.MAX_ELEMENTS if left is None else min(limits.MAX_ELEMENTS, left)
        if count > bound:
            raise WireError("sequence count", count, bound)
        return [self.element.read(r) for _ in range(count)]

    def zero(self):
        return []


@dataclass(frozen=True)
class Array:
    """A fixed-length array: the elements without a count."""

    element: object
    length: int

    def write(self, w, value):
        if len(value) != self.length:
            raise ValueError(f"array of {self.length} given {len(value)} elements")
        if self.element is OCTET:
            w.octets(bytes(value))
            return
        for item in value:
            self.element.write(w, item)

    def read(self, r):
        if self.element is OCTET:
            return r.octets(self.length, "array")
        return [self.element.read(r) for _ in range(self.length)]

    def zero(self):
        if self.element is OCTET:
            return bytes(self.length)
        return [self.element.zero() for _ in range(self.length)]


@dataclass(frozen=True)
class Struct:
    """A struct: its members in order, as (name, type) pairs."""

    name: str
    members: tuple

    def write(self, w, value):
        for member, kind in self.members:
            kind.write(w, value[member])

    def read(self, r):
        return {member: kind.read(r) for member, kind in self.members}

    def zero(self):
        return {member: kind.zero() for member, kind in self.members}
