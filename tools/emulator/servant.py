"""The base of every served interface: collects the operations its class
declares and answers `_is_a` for the interfaces it implements."""

from .idl_types import BOOLEAN, STRING
from .operation import In, operation

OBJECT_ID = "IDL:CORBA/Object:1.0"


class Servant:
    """Subclasses set `repository_id` (and `base_ids` for the interfaces they
    derive from) and declare handlers with the `operation` decorator."""

    repository_id = OBJECT_ID
    base_ids = ()
    operations = {}

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        table = {}
        for klass in reversed(cls.__mro__):
            for attr in vars(klass).values():
                schema = getattr(attr, "schema", None)
                if schema is not None:
                    table[schema.name] = attr
        cls.operations = table

    def find(self, operation_name):
        """(schema, bound handler) for an operation name, or None."""
        handler = self.operations.get(operation_name)
        return None if handler is None else (handler.schema, handler.__get__(self))

    def supported_ids(self):
        return (self.repository_id, *self.base_ids, OBJECT_ID)

    @operation("_is_a", In("repository_id", STRING), result=BOOLEAN)
    def is_a(self, call, repository_id):
        return repository_id in self.supported_ids()
