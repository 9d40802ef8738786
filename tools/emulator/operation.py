"""Operation schemas and the handlers bound to them.

A servant class declares each operation it serves with the `operation`
decorator on its handler: the wire name, the parameters (`In`, `Out`,
`InOut`) and the result type. The handler is called with the call record and
the in and inout values in parameter order; it returns the result when the
operation has no out or inout parameter, otherwise a tuple of the result
(left out when the result is void) followed by the out and inout values in
parameter order. It may raise SystemExceptionReply to answer with one."""

from dataclasses import dataclass

IN = "in"
OUT = "out"
INOUT = "inout"


@dataclass(frozen=True)
class Param:
    name: str
    direction: str
    type: object


def In(name, kind):
    return Param(name, IN, kind)


def Out(name, kind):
    return Param(name, OUT, kind)


def InOut(name, kind):
    return Param(name, INOUT, kind)


@dataclass(frozen=True)
class Operation:
    name: str
    params: tuple
    result: object = None  # None: void
    oneway: bool = False

    def read_arguments(self, r):
        """The in and inout values from a request body, in parameter order."""
        return [p.type.read(r) for p in self.params if p.direction != OUT]

    def outputs(self, returned):
        """(result, [out and inout values]) from what a handler returned."""
        outs = [p for p in self.params if p.direction != IN]
        if not outs:
            return returned, []
        values = list(returned if isinstance(returned, tuple) else (returned,))
        result = values.pop(0) if self.result is not None else None
        if len(values) != len(outs):
            raise TypeError(f"{self.name}: handler gave {len(values)} of {len(outs)} out values")
        return result, values

    def write_reply(self, w, result, out_values):
        """The reply body: the result, then the out and inout values in order."""
        if self.result is not None:
            self.result.write(w, result)
        outs = [p for p in self.params if p.direction != IN]
        for param, value in zip(outs, out_values):
            param.type.write(w, value)


def operation(name, *params, result=None, oneway=False):
    """Declare the decorated method as the handler of operation `name`."""
    if oneway and (result is not None or any(p.direction != IN for p in params)):
        raise TypeError(f"oneway {name} cannot return values")

    def bind(handler):
        handler.schema = Operation(name, tuple(params), result, oneway)
        return handler
    return bind
