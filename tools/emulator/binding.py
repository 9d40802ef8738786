"""The connection a job ticket names for its image data. Over TCP the ticket
carries the driver's end of a connection as the device sees it (address and
port), which must be one of the requesting client's open connections; over
the still-image channel it carries the data interface's three octets."""

from . import codes

# The interface of the channel on which the device sends image data.
DATA_INTERFACE = (0xFF, 0xCC, 0x00)


def data_connection(conn, ticket, live):
    """(connection or None, trace fields) for the ticket that arrived on `conn`;
    `live` gives the open connections."""
    if conn.transport == "usb":
        octets = ticket.usb_binding
        fields = [f"{v:02x}" for v in octets]
        ok = ticket.transportType == codes.TRANSPORT_USB and tuple(octets) == DATA_INTERFACE
        return (conn if ok else None), fields + ["matched" if ok else "unmatched"]
    host, port = ticket.tcp_binding
    fields = [host or '""', str(port)]
    if ticket.transportType != codes.TRANSPORT_TCP:
        return None, fields + ["unmatched"]
    for other in live():
        if (other.transport == "tcp" and other.role == "service" and not other.closed
                and other.peer[0] == conn.peer[0] and other.peer == (host, port)):
            return other, fields + ["matched"]
    return None, fields + ["unmatched"]
