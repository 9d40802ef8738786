"""Serves GIOP messages on one connection, whatever carries it: reads each
message header, parses a Request by its operation's schema, runs the handler
and writes the reply, or the fault that the plan asks for.

A request whose end cannot be found (a streamed message for an unknown object
or operation) is answered and then the connection is dropped, because the
next message could not be told from the rest of its arguments."""

import time
from dataclasses import dataclass, field

from . import faults, giop, root_reference
from .cdr import EndOfInput, WireError
from .object_table import ObjectTable
from .operation import IN
from .profiles import BrokerKey
from .references import PROTOCOL
from .system_exceptions import (BAD_OPERATION, COMPLETED_NO, INVALID_OBJ_REF,
                                SystemExceptionReply, write_body as write_system_exception)


@dataclass(frozen=True)
class Call:
    """What a handler knows of the request it serves."""

    request_id: int
    operation: str
    object_id: str
    transport: str
    table: ObjectTable
    references: object
    connection: object = None  # the connection the request came on
    # work that must follow the reply on the wire (a page waits for it)
    after_reply: list = field(default_factory=list)

    def reference(self, object_id):
        """A reference to a served object over this call's transport."""
        return self.references.reference(object_id, self.transport)


# Reply faults that let the handler run and then cut its reply short.
CUTTING_FAULTS = ("close-mid-reply", "reset-mid-reply")
# How far from the request's own id a stray reply's id lies.
STRAY_ID_DISTANCE = 1000
# Reply faults that send another message before the reply itself.
PRECEDING_FAULTS = ("close-message-first", "stray-reply-first")
# Reply faults that send the handler's reply, slowly.
SLOW_FAULTS = ("trickle-reply", "late-reply")


class DropConnection(Exception):
    """The connection cannot go on: close it without an answer."""


class Dispatcher:
    def __init__(self, context, conn):
        self.ctx = context
        self.conn = conn

    def serve(self):
        """Serve messages until the peer closes, the stream breaks or a fault ends it."""
        trace = self.ctx.trace
        if self.ctx.faults.has("never-read") and not self.conn.answers_root:
            self.conn.hold_unread()
            self.conn.close()
            return
        try:
            while True:
                first = self.conn.source.read(giop.HEADER_SIZE)
                if not self._message(first):
                    break
        except EndOfInput:
            pass
        except (WireError, DropConnection) as e:
            trace.event("dropped", self.conn.transport, str(e).replace(" ", "_"))
        finally:
            self.conn.close()

    def _message(self, first):
        """Handle one message; False when the connection is to end."""
        if self.conn.answers_root and root_reference.is_root_request(first):
            return root_reference.serve_request(self.ctx, self.conn, first)
        header = giop.decode_header(first)
        r = giop.message_reader(self.conn.source, header)
        if header.message_type == giop.REQUEST:
            return self._request(r, header)
        if header.message_type == giop.LOCATE_REQUEST:
            request_id, _ = giop.read_locate_request(r)
            self.ctx.trace.event("locate-request", self.conn.transport, request_id)
            r.skip_rest()
            return True
        raise DropConnection(f"message type {header.message_type}")

    def _request(self, r, header):
        request = giop.read_request_header(r)
        trace = self.ctx.trace
        trace.event("request", self.conn.transport, request.operation, request.request_id,
                    1 if request.response_expected else 0)
        key = BrokerKey.decode(request.object_key, PROTOCOL[self.conn.transport])
        if key is None:
            raise DropConnection("object key not in this transport's form")
        servant = self.ctx.table.find(key.object_id) if key.instance_id == self.ctx.instance_id else None
        found = servant.find(request.operation) if servant else None
        if found is None:
            kind = INVALID_OBJ_REF if servant is None else BAD_OPERATION
            self._send_exception(request, SystemExceptionReply(kind, COMPLETED_NO))
            if header.streamed:
                raise DropConnection(f"no end for {request.operation}")
            r.skip_rest()
            return True
        schema, handler = found
        arguments = schema.read_arguments(r)
        r.skip_rest()
        call = Call(request.request_id, request.operation, key.object_id, self.conn.transport,
                    self.ctx.table, self.ctx.references, self.conn)
        if not request.response_expected:
            try:
                handler(call, *arguments)
            except SystemExceptionReply as e:
                self._exception_reply(request, e)  # traced; nobody waits for it
            return True
        fault = self._reply_fault(request, key)
        if fault is not None and fault.name == "device-result":
            if schema.result is not None:
                return self._device_result(request, schema, fault.argument)
            fault = None  # an operation without a result has none to replace
        if fault is not None and fault.name not in CUTTING_FAULTS + PRECEDING_FAULTS + SLOW_FAULTS:
            return self._replace_reply(request, key, fault)
        try:
            result, outs = schema.outputs(handler(call, *arguments))
            message = giop.reply(self.ctx.byte_order, request.request_id, giop.NO_EXCEPTION,
                                 lambda w: schema.write_reply(w, result, outs))
        except SystemExceptionReply as e:
            message = self._exception_reply(request, e)
        if fault is not None and fault.name in PRECEDING_FAULTS:
            self.conn.send_message(self._preceding_message(fault, request))
            fault = None
        if fault is None:
            self.conn.send_message(message)
            for work in call.after_reply:
                work()
            return True
        if fault.name == "trickle-reply":
            root_reference.trickle(self.conn, message, fault.argument)
            return True
        if fault.name == "late-reply":
            time.sleep(fault.argument / 1000)
            self.conn.send_message(message)
            return True
        self.conn.send_transfer(message[:len(message) // 2])
        if fault.name == "reset-mid-reply":
            self.conn.reset()
        else:
            self.conn.close()
        return False

    def _reply_fault(self, request, key):
        forwarded = ObjectTable.is_forward_alias(key.object_id)
        exclude = ("location-forward",) if forwarded else ()
        return self.ctx.faults.take(faults.REPLY, request.operation, exclude)

    def _device_result(self, request, schema, result):
        """The reply of an operation that failed on the device: its result, zero outs."""
        self.ctx.trace.event("device-result", self.conn.transport, request.operation, result)
        outs = [p.type.zero() for p in schema.params if p.direction != IN]
        self.conn.send_message(giop.reply(self.ctx.byte_order, request.request_id,
                                          giop.NO_EXCEPTION,
                                          lambda w: schema.write_reply(w, result, outs)))
        return True

    def _replace_reply(self, request, key, fault):
        """Answer in place of the handler as `fault` says; False ends the connection."""
        if fault.name == "silent-reply":
            self.conn.wait_for_close()
            return False
        if fault.name == "stray-replies":
            self._send_strays(request, fault.argument)
            return False
        if fault.name == "system-exception":
            message = self._exception_reply(request, SystemExceptionReply(fault.argument))
        else:
            target = self.ctx.references.reference(ObjectTable.forward_alias(key.object_id),
                                                   self.conn.transport)
            self.ctx.trace.event("location-forward", self.conn.transport, request.operation)
            message = giop.reply(self.ctx.byte_order, request.request_id,
                                 giop.LOCATION_FORWARD, target.write)
        self.conn.send_message(message)
        return True

    def _send_strays(self, request, milliseconds):
        """Replies for an id nobody waits for, one every `milliseconds`, until
        the peer goes."""
        stray = self._preceding_message(None, request)
        try:
            while True:
                self.conn.send_message(stray)
                time.sleep(milliseconds / 1000)
        except OSError:
            pass

    def _preceding_message(self, fault, request):
        """A CloseConnection message, or a Reply for an id nobody waits for."""
        order = self.ctx.byte_order
        if fault is not None and fault.name == "close-message-first":
            return giop.encode_header(order, giop.CLOSE_CONNECTION, 0)
        stray_id = (request.request_id + STRAY_ID_DISTANCE) & 0xFFFFFFFF
        return giop.reply(order, stray_id, giop.NO_EXCEPTION, lambda w: None)

    def _exception_reply(self, request, exc):
        self.ctx.trace.event("system-exception", self.conn.transport, request.operation,
                             exc.kind)
        return giop.reply(self.ctx.byte_order, request.request_id, giop.SYSTEM_EXCEPTION,
                          lambda w: write_system_exception(w, exc.kind, exc.completed))

    def _send_exception(self, request, exc):
        message = self._exception_reply(request, exc)
        if request.response_expected:
            self.conn.send_message(message)
