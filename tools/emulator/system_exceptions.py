"""The system exceptions a reply can carry: kind index, name and repository id.
On the wire the index travels as the minor code, then the completion status."""

KINDS = (
    "Unknown", "BadParameter", "CommunicationFailure", "InvalidObjRef",
    "NonexistentObject", "Internal", "Marshaling", "BadOperation",
    "NoResponse", "Transient", "MemoryAllocation", "NoPermission",
    "SystemException",
)

INVALID_OBJ_REF = KINDS.index("InvalidObjRef")
BAD_OPERATION = KINDS.index("BadOperation")

COMPLETED_YES = 0
COMPLETED_NO = 1
COMPLETED_MAYBE = 2


def repository_id(kind):
    return f"IDL:CORBA/{KINDS[kind]}:1.0"


def kind_from_text(text):
    """A kind given by name ("Transient") or index ("9"); ValueError otherwise."""
    if text.isdigit() and int(text) < len(KINDS):
        return int(text)
    if text in KINDS:
        return KINDS.index(text)
    raise ValueError(f"no system exception {text!r}; one of {', '.join(KINDS)} or 0..{len(KINDS) - 1}")


class SystemExceptionReply(Exception):
    """Raised by a handler (or the dispatcher) to answer with a system exception."""

    def __init__(self, kind, completed=COMPLETED_MAYBE):
        super().__init__(KINDS[kind])
        self.kind = kind
        self.completed = completed


def write_body(w, kind, completed):
    w.string(repository_id(kind))
    w.ulong(kind)
    w.ulong(completed)
