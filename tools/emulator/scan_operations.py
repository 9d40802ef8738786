"""The eleven operations that the first- and the second-generation scan
interfaces share, with the records of their own generation: one body, made
for each generation by `scan_operations`."""

from .idl_types import STRING, ULONG
from .operation import In, InOut, Out, operation
from .scan_records import SCAN_STATUS
from .servant import Servant
from .ticket import Ticket


class DeviceServant(Servant):
    """A servant of the scanner: it answers from the device and traces each result."""

    def __init__(self, device):
        self.device = device

    def _answer(self, call, status, *outs):
        self.device.ctx.trace.event("result", call.transport, call.operation, status)
        return (status, *outs)


def scan_operations(interface_id, generation, settings, capabilities):
    """A servant base whose operations carry `settings` tickets and answer
    `capabilities` records of that generation."""

    class ScanOperations(DeviceServant):
        repository_id = interface_id

        def _ticket(self, record):
            return Ticket(record, generation, self.device.caps.units_per_inch)

        @operation("_set_userReadyToScan", In("arg", ULONG))
        def set_user_ready(self, call, arg):
            self.device.set_user_ready(call, arg)

        @operation("_get_userReadyToScan", result=ULONG)
        def get_user_ready(self, call):
            return self.device.user_ready

        @operation("Reserve", Out("reservationId", ULONG), In("timeout", ULONG), result=ULONG)
        def reserve(self, call, timeout):
            return self._answer(call, *self.device.reserve(call, timeout))

        @operation("Unreserve", In("reservationId", ULONG), result=ULONG)
        def unreserve(self, call, reservation_id):
            return self._answer(call, self.device.unreserve(call, reservation_id))[0]

        @operation("SubmitJob", InOut("scanSettings", settings), Out("jobId", ULONG), result=ULONG)
        def submit_job(self, call, ticket):
            status, job_id = self.device.submit(call, self._ticket(ticket))
            return self._answer(call, status, ticket, job_id)

        @operation("GetCapabilities", Out("scanCapabilities", capabilities), result=ULONG)
        def get_capabilities(self, call):
            caps = self.device.caps
            return self._answer(call, 0, caps.records1() if generation == 1 else caps.records2)

        @operation("GetBufferInfo", InOut("scanSettings", settings), Out("pixelWidth", ULONG),
                   Out("pixelHeight", ULONG), Out("bytesPerLine", ULONG), result=ULONG)
        def get_buffer_info(self, call, ticket):
            status, width, height, bytes_per_line = self.device.buffer_info(
                call, self._ticket(ticket))
            return self._answer(call, status, ticket, width, height, bytes_per_line)

        @operation("GetStatus", Out("scanStatus", SCAN_STATUS), result=ULONG)
        def get_status(self, call):
            return self._answer(call, *self.device.status())

        @operation("CancelJob", In("jobId", ULONG), oneway=True)
        def cancel_job(self, call, job_id):
            self.device.cancel(call, job_id)

        @operation("StartPage", In("jobId", ULONG), oneway=True)
        def start_page(self, call, job_id):
            self.device.start_page(call, job_id)

        @operation("GetSpfFile", Out("spfFile", STRING), Out("encryption", ULONG), result=ULONG)
        def get_spf_file(self, call):
            return self._answer(call, *self.device.spf_file())

    return ScanOperations
